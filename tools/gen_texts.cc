// Build-time generator: turns the UTF-8 table of the host's texts into a
// header of Shift-JIS (CP932) byte strings, checking every byte length.
//
// Table lines:  kName  LENGTH  "text"
// LENGTH is the expected byte count in CP932, or "-" when unchecked. Inside
// the quotes, \\ \" \t and \xNN escapes are understood; everything else is
// taken as UTF-8. Lines starting with '#' and blank lines are ignored.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

bool Unescape(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out->push_back(in[i]);
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case '\\': out->push_back('\\'); break;
      case '"': out->push_back('"'); break;
      case 't': out->push_back('\t'); break;
      case 'x': {
        if (i + 2 >= in.size()) return false;
        std::string hex = in.substr(i + 1, 2);
        out->push_back(static_cast<char>(std::strtol(hex.c_str(), nullptr, 16)));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool ToCp932(const std::string& utf8, std::string* out) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->assign(utf8.size() * 2 + 4, '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_ptr = out->data();
  size_t out_left = out->size();
  size_t rc = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return false;
  out->resize(out->size() - out_left);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_texts TABLE OUTPUT NAMESPACE\n";
    return 2;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::cerr << "gen_texts: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream header;
  header << "// Generated from " << argv[1] << " by gen_texts; do not edit.\n"
         << "#pragma once\n#include <string_view>\n\nnamespace " << argv[3]
         << " {\n\n";
  std::string line;
  int line_no = 0;
  int errors = 0;
  while (std::getline(table, line)) {
    ++line_no;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, length;
    fields >> name >> length;
    size_t open = line.find('"');
    size_t close = line.rfind('"');
    std::string raw, sjis;
    if (name.empty() || length.empty() || open == std::string::npos ||
        close <= open || !Unescape(line.substr(open + 1, close - open - 1), &raw) ||
        !ToCp932(raw, &sjis)) {
      std::cerr << argv[1] << ":" << line_no << ": bad entry\n";
      ++errors;
      continue;
    }
    if (length != "-" && std::stoul(length) != sjis.size()) {
      std::cerr << argv[1] << ":" << line_no << ": " << name << " is "
                << sjis.size() << " bytes, expected " << length << "\n";
      ++errors;
      continue;
    }
    header << "// \"" << raw << "\"\ninline constexpr std::string_view " << name
           << "{\"";
    for (unsigned char c : sjis) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      header << buf;
    }
    header << "\", " << sjis.size() << "};\n";
  }
  if (errors) return 1;
  header << "\n}  // namespace " << argv[3] << "\n";
  std::ofstream out(argv[2]);
  out << header.str();
  return out ? 0 : 1;
}
