/*
 * Turns argv into an Options value and holds the help text. ParseOptions lets getopt_long walk the
 * arguments and stores each option through one switch, either in Options itself or in the
 * RunInputs inside it. Short options and their long twins share a letter as code, while long-only
 * ones take theirs from LongOnly. Whatever is left after the options becomes the list of logs. The
 * first bad argument ends the parse with a message, and fields set before it keep their new
 * values.
 */
#include "cli/options.h"

#include <getopt.h>

namespace orikan::cli {

namespace {

// Codes start at 256, above any single character, so a long-only option cannot collide with a
// letter such as 'o' or with the ':' and '?' that getopt_long returns for errors.
enum LongOnly {
  kOptSequential = 256,
  kOptIgnoreEditionNo,
  kOptNotEditionOlt,
  kOptListArticleIds,
  kOptListMailIds,
  kOptListOltIds,
  kOptFlags,
  kOptNoWait,
  kOptDryRun,
  kOptKeepLog,
  kOptUtf8Dir,
  kOptHtmlDir,
};

// Six 0/1 digits, bit 0 first, as the settings file's CheckBox line.
bool ParseFlags(const char* text, uint16_t* flags) {
  // Collected apart from *flags, so a refused text leaves the caller's flags as they were.
  uint16_t bits = 0;
  int n = 0;
  for (; text[n]; ++n) {
    // The length test comes first: a seventh character is refused even when it is a digit, and the
    // shift below never goes past 5.
    if (n >= 6 || (text[n] != '0' && text[n] != '1')) return false;
    // The leftmost digit is bit 0, so 100110 sets bits 0, 3 and 4, which is 1 + 8 + 16 = 25, not
    // the 38 it would be as an ordinary binary number.
    if (text[n] == '1') bits = static_cast<uint16_t>(bits | (1u << n));
  }
  // Too few digits, or none, are refused rather than filled up with zeros.
  if (n != 6) return false;
  *flags = bits;
  return true;
}

}  // namespace

// Returns a string literal, which the caller must not free. The --flags entry refers to the six
// options above it by their order, so moving one of those entries changes what the text says about
// the digits.
const char* UsageText() {
  return "Usage: orikan-cli [OPTIONS] [SESSION_LOG...]\n"
         "Rewrite captured PC-VAN session logs (Shift-JIS) into per-service\n"
         "files: main.log, mail.log, olt.log, oltb.log, one file per forum\n"
         "and id.lst. SESSION_LOG defaults to van.log (when there is none,\n"
         "the one name that differs from it only in case, as VAN.LOG);\n"
         "several logs are converted one after another, each as a call of\n"
         "its own, and the first that stops ends the call (the logs after it\n"
         "stay untouched).\n"
         "With several, the console names each log and its place (2/30)\n"
         "before its run, and today's log holds the lines of them all.\n"
         "After a completed run the log is renamed to its backup name\n"
         "(VAN.LOG -> VAN.old). A log with LF line ends only is read as if\n"
         "every LF were CR LF.\n"
         "\n"
         "Options:\n"
         "  -o, --output-path P    write the output files into directory P\n"
         "                         (default: the current directory)\n"
         "  -t, --today-log F      also copy every line written into file F\n"
         "                         (made afresh by the first run of the call)\n"
         "      --sequential       edit every session of the log, not only\n"
         "                         the first\n"
         "      --ignore-edition-no  no running line counts on the console\n"
         "      --not-edition-olt  take OLT talks into olt.log unformatted\n"
         "      --list-article-ids list IDs from board articles in id.lst\n"
         "      --list-mail-ids    list IDs from mail headers in id.lst\n"
         "      --list-olt-ids     list IDs from OLT user lists in id.lst\n"
         "      --flags BITS       the six options above as 0/1 digits in\n"
         "                         that order (e.g. 100110)\n"
         "      --keep-log         the log keeps its name; no backup is made\n"
         "                         (for logs on read-only media)\n"
         "      --utf8-dir DIR     after each completed run, put a UTF-8 copy\n"
         "                         (LF line ends) of every file it wrote into\n"
         "                         the existing directory DIR, and remake any\n"
         "                         copy there that is missing or out of date\n"
         "      --html-dir DIR     after each completed run, bring the static\n"
         "                         HTML archive of the output folder in the\n"
         "                         existing directory DIR up to date: a page\n"
         "                         per output file (a section per run, an\n"
         "                         anchor per line) and index.html\n"
         "      --no-wait          do not wait for a key at the end\n"
         "      --dry-run          convert as a run would but write nothing\n"
         "                         (no file made, changed, renamed or deleted,\n"
         "                         in any folder); each run ends with a table:\n"
         "                         every file it would write, whether it is\n"
         "                         there already, the lines and bytes it would\n"
         "                         add, the forums found and the session's time\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "Keys while running: Esc or Ctrl-C stops the run cleanly; t turns on\n"
         "the trace of over-long lines during the forum scan.\n"
         "\n"
         "When standard output is not a terminal, the reason for a stop is\n"
         "also written to standard error as one line \"orikan-cli: ...\".\n"
         "A file name in a message reads as typed: on standard error as its\n"
         "own bytes, on the console in Shift-JIS, a character Shift-JIS\n"
         "lacks as \"?\".\n"
         "\n"
         "Exit status: 0 every run completed; 1 a run stopped with a message;\n"
         "2 usage error; 3 a run-time I/O error (the classic I/O error number\n"
         "is in the \"Runtime error\" report); 130 stopped by Esc or Ctrl-C;\n"
         "128+N ended by signal N.\n";
}

// Help and version are only noted here, so a bad argument elsewhere on the line still makes the
// call fail. GNU getopt_long moves names behind the options by default: "a.log --dry-run b.log"
// gives a dry run over a.log and b.log, in that order.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
  // With a null third field, getopt_long returns the fourth, which is the code the switch below
  // tests. The row of zeros ends the table.
  static const struct option kLong[] = {
      {"output-path", required_argument, nullptr, 'o'},
      {"today-log", required_argument, nullptr, 't'},
      {"sequential", no_argument, nullptr, kOptSequential},
      {"ignore-edition-no", no_argument, nullptr, kOptIgnoreEditionNo},
      {"not-edition-olt", no_argument, nullptr, kOptNotEditionOlt},
      {"list-article-ids", no_argument, nullptr, kOptListArticleIds},
      {"list-mail-ids", no_argument, nullptr, kOptListMailIds},
      {"list-olt-ids", no_argument, nullptr, kOptListOltIds},
      {"flags", required_argument, nullptr, kOptFlags},
      {"no-wait", no_argument, nullptr, kOptNoWait},
      {"dry-run", no_argument, nullptr, kOptDryRun},
      {"keep-log", no_argument, nullptr, kOptKeepLog},
      {"utf8-dir", required_argument, nullptr, kOptUtf8Dir},
      {"html-dir", required_argument, nullptr, kOptHtmlDir},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  RunInputs& in = options->inputs;
  // getopt_long keeps its place in this global; setting it back lets a second call in the same
  // process start from the first argument.
  optind = 1;
  // Keeps getopt_long from printing its own messages, since the caller reports *error.
  opterr = 0;
  int c;
  // The leading colon makes a missing value come back as ':' instead of '?', so the two errors can
  // be worded differently.
  while ((c = getopt_long(argc, argv, ":o:t:hV", kLong, nullptr)) != -1) {
    switch (c) {
      case 'o': in.output_path = optarg; break;
      case 't': in.today_log = optarg; break;
      case kOptSequential: in.flags |= kSequentialMode; break;
      case kOptIgnoreEditionNo: in.flags |= kIgnoreEditionNo; break;
      case kOptNotEditionOlt: in.flags |= kNotEditionOltFile; break;
      case kOptListArticleIds: in.flags |= kListArticleIds; break;
      case kOptListMailIds: in.flags |= kListMailIds; break;
      case kOptListOltIds: in.flags |= kListOltIds; break;
      case kOptFlags:
        // This replaces the whole set while the single options add to it, so order counts:
        // "--sequential --flags 000000" ends with no flag set, "--flags 000000 --sequential" with
        // that one.
        if (!ParseFlags(optarg, &in.flags)) {
          *error = std::string("--flags wants six 0/1 digits, not '") + optarg + "'";
          return false;
        }
        break;
      case kOptNoWait: options->no_wait = true; break;
      case kOptDryRun: options->dry_run = true; break;
      case kOptKeepLog: in.keep_log = true; break;
      case kOptUtf8Dir:
        // Only an empty value is refused at this point; whether the directory exists is not tested
        // during parsing.
        if (*optarg == '\0') {
          *error = "--utf8-dir wants a directory";
          return false;
        }
        in.utf8_dir = optarg;
        break;
      case kOptHtmlDir:
        if (*optarg == '\0') {
          *error = "--html-dir wants a directory";
          return false;
        }
        in.html_dir = optarg;
        break;
      case 'h': options->help = true; break;
      case 'V': options->version = true; break;
      // Reached only when the option is the last argument, because getopt_long takes whatever
      // follows as the value: "-o --dry-run" makes --dry-run the output path.
      case ':':
        *error = std::string("option ") + argv[optind - 1] + " needs a value";
        return false;
      default:
        *error = std::string("unknown option ") + argv[optind - 1];
        return false;
    }
  }
  // From here optind stands at the first argument that is not an option; names from an earlier
  // parse are dropped.
  options->logs.clear();
  for (; optind < argc; ++optind) {
    // main puts in the default log only when the list has no entry, and an empty name would count
    // as one.
    if (*argv[optind] == '\0') {
      *error = "a session log name is empty";
      return false;
    }
    options->logs.emplace_back(argv[optind]);
  }
  return true;
}

}  // namespace orikan::cli
