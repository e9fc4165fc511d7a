// gen_log: writes a large synthetic PC-VAN session log (Shift-JIS, CR LF)
// for benchmarks and fuzz seeds: one login, then services visited at random
// (main menu, mail, OLT talks and plaza, forums with conferences, article
// lists, libraries and downloads, help texts, page marks, message entry)
// with terminal debris, until the requested size is reached; then a logout.
//
//   gen_log [--size BYTES[K|M]] [--seed N] [--forums N] [--long-every N]
//           [--debris PERCENT] OUTPUT|-
//
// The texts are written here in UTF-8 and converted once at start-up with
// glibc iconv (CP932), so the program needs nothing beyond the C library.
// The same options and seed always give the same bytes.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// ---------------------------------------------------------------- encoding

class Cp932 {
 public:
  // One descriptor serves all conversions. iconv_open reports failure as -1 cast to iconv_t, not
  // as null, hence the comparison below.
  Cp932() : cd_(iconv_open("CP932", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      std::perror("gen_log: iconv_open CP932");
      std::exit(1);
    }
  }
  ~Cp932() { iconv_close(cd_); }
  // A copy would hold the same descriptor and close it a second time.
  Cp932(const Cp932&) = delete;
  Cp932& operator=(const Cp932&) = delete;

  std::string operator()(std::string_view utf8) {
    // CP932 needs at most two bytes for a character that takes at least one byte in UTF-8, so
    // twice the input is always enough room. Two kanji are 6 bytes of UTF-8: the buffer gets 20
    // bytes, and 4 remain after the resize below.
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t out_left = out.size();
    // Null arguments put the descriptor back into its initial state, so no conversion depends on
    // the one before.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &in, &in_left, &o, &out_left) == static_cast<size_t>(-1)) {
      std::fprintf(stderr, "gen_log: cannot convert \"%.*s\"\n",
                   static_cast<int>(utf8.size()), utf8.data());
      std::exit(1);
    }
    out.resize(out.size() - out_left);
    return out;
  }

 private:
  iconv_t cd_;
};

// Keeps the order of the list. Callers index into some results: Library takes wide_digits[0] and
// forum_items[1], so reordering those lists changes what it prints.
std::vector<std::string> ConvertAll(Cp932& sjis,
                                    std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(sjis(s));
  return out;
}

// ------------------------------------------------------------------ output

class Sink {
 public:
  // Bytes appends before it checks the size, so the buffer can pass kChunk by one piece. The extra
  // 4096 bytes hold even an over-long line without a reallocation.
  explicit Sink(std::FILE* f) : f_(f) { buf_.reserve(kChunk + 4096); }
  // Writes the last partial chunk but leaves the FILE open, because main owns it. The sink must be
  // destroyed before main closes the file.
  ~Sink() { Flush(); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  void Bytes(std::string_view s) {
    buf_.append(s);
    // Counts bytes when they are accepted, not when they are written, so Session can compare
    // total() with the wanted size without flushing.
    total_ += s.size();
    if (buf_.size() >= kChunk) Flush();
  }
  void Flush() {
    if (buf_.empty()) return;
    // A short write ends the program with status 1, which BenchLogPath's caller sees as a failed
    // command.
    if (std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) {
      std::perror("gen_log: write");
      std::exit(1);
    }
    buf_.clear();
  }
  uint64_t total() const { return total_; }

 private:
  static constexpr size_t kChunk = 1 << 20;
  std::FILE* f_;
  std::string buf_;
  uint64_t total_ = 0;
};

// -------------------------------------------------------------- the texts

// Every host text and content word, converted once.
struct Texts {
  explicit Texts(Cp932& s);

  std::string main_title, prompt, wide_space, empty;
  std::vector<std::string> login, main_menu, main_help, logout;
  std::string mail_title, mail_list_head, mail_list_cols, sender, recipient,
      subject, mail_none, addressee_request, more_addressees, accepted_name,
      compose_request, mail_document, lines_accepted, send_on_g, sending,
      mail_sent;
  std::vector<std::string> mail_menu;
  std::string olt_title, olt_title_wide, greeting, channel_range,
      channel_list_head, channel_prompt, exit_help, command_help, accessed,
      users_of, id_handle, private_msg, enters_channel, entered_room,
      plaza_title, plaza_menu_line, plaza_note;
  std::vector<std::string> olt_menu;
  std::string sig_title, conference_rooms, room_menu, conference_lead,
      conference_menu, list_dated, list_with_id, title_prefix, continue_show,
      library, select_file, select_protocol, protocol_prompt, download_notice,
      start_transfer, enter_message, message_word, written, file_number_prompt,
      command_equals, search_word_prompt, searching, no_new_document,
      page_press_return, move_notice_tail, kanji, kana, open_bracket,
      close_bracket, box_open, box_close, short_olt, addressee_prompt,
      channel_word, wide_e, wide_stop;
  std::vector<std::string> wide_digits, other_services;
  std::vector<std::string> forum_names, forum_items, protocols, handles,
      surnames, given_names, phrases, subjects, help_lines, room_names;
};

// The generator joins these strings with ASCII letters, digits and brackets, which have the same
// bytes in CP932, so nothing has to be converted while the log is being written.
Texts::Texts(Cp932& s) {
  main_title = s("　＝＝＝ＰＣ－ＶＡＮ＝＝＝  (MAIN)");
  prompt = s("番号またはコマンド=");
  wide_space = s("　");
  // Mail, Compose and Conference repeat the ID NEC12345 as a literal, so a change here has to be
  // made there too.
  login =
      ConvertAll(s, {"ATDT0120XXXXXX", "CONNECT 9600", " ",
                     "PC-VAN  ＮＥＣ パソコン通信サービス", "ＩＤ：NEC12345",
                     "パスワード：",
                     "　前回のご利用は、９５年１０月　５日　２２時１５分です。",
                     "お知らせを表示しますか=N",
                     "　＜お知らせ＞　１０月のメンテナンスは１６日です。"});
  main_menu =
      ConvertAll(s, {"", "　１．電子メール　　　　　　　　　　（ＭＡＩＬ）",
                     "　２．ＯＬＴ＋　　　　　　　　　　　（ＯＬＴ）",
                     "　３．ＳＩＧ　　　　　　　　　　　　（ＳＩＧ）",
                     "　４．データベース　　　　　　　　　（ＤＢ）",
                     "　５．ショッピング　　　　　　　　　（ＳＨＯＰ）",
                     "　６．ニュース　　　　　　　　　　　（ＮＥＷＳ）",
                     "　７．掲示板　　　　　　　　　　　　（ＢＢＳ）",
                     "　８．会員情報　　　　　　　　　　　（ＩＮＦＯ）",
                     "　９．ヘルプ　　　　　　　　　　　　（ＨＥＬＰ）", "",
                     "　　Ｊ：ジャンプ　Ｅ：終了", "",
                     "　ご希望のサービスの番号を入力して下さい。", ""});
  main_help = ConvertAll(s, {"　番号：サービスの番号を入力します。",
                             "　Ｊ　：サービスコードを指定してジャンプします。",
                             "　Ｅ　：ログアウトします。"});
  logout = ConvertAll(
      s, {"番号またはコマンド=E", "ログアウトします。",
          "ご利用ありがとうございました", "　ご利用時間は、   12分34秒です。",
          "　サービス時間　　：毎日午前６時から翌日午前２時まで",
          "回線を切って下さい。", "LOG OUT   DATE 95/10/06      TIME 07:05:12",
          "   GOOD-BYE", "NO CARRIER"});

  mail_title = s("＊＊＊　電子メール　＊＊＊  (MAIL)");
  mail_menu =
      ConvertAll(s, {"", "　１．到着メールを読む", "　２．送信済メールを見る",
                     "　３．メールを書く", "　４．宛先グループの登録",
                     "　５．不在者通知", ""});
  mail_list_head = s("到着メール　総数：　");
  mail_list_cols =
      s("　番号　発信者ＩＤ　発信者名　　　　受信日時　　　　件名");
  sender = s("発信者：");
  recipient = s("受信者：");
  subject = s("件名　：");
  mail_none = s("メールは届いていません。");
  addressee_request = s("宛先コードを入力して下さい。");
  more_addressees = s("追加宛先コードまたはコマンド=");
  accepted_name = s("受付宛先名：　");
  compose_request =
      s("先頭１行に文書名を入力し、その後にメッセージを入力して下さい。");
  mail_document = s("メール文書");
  lines_accepted = s("行を受け付けました。");
  send_on_g = s("Ｇを入力すると送信します。");
  sending = s("　　送　信　処　理　中");
  mail_sent = s("メールを送信しました。");

  olt_title = s("ＯＬＴ＋（＊）  (OLT)");
  olt_title_wide = s("ＯＬＴ＋（＊）　  (OLT)");
  olt_menu = ConvertAll(
      s, {"", "　１．トーク　　　　　　　　　　　　（ＴＡＬＫ）",
          "　２．ＯＬＴ＋広場　　　　　　　　　（ＨＩＲＯＢＡ）", ""});
  greeting = s("どうぞ、ご利用を始めて下さい。");
  channel_range = s("チャンネルは１から３０までです。");
  channel_list_head = s("ご利用中のチャンネル　（）内はご利用者数");
  channel_prompt = s("チャンネル番号またはコマンド=");
  exit_help = s("チャンネルから出るには\"/E(ﾘﾀｰﾝ)\"を入力して下さい。");
  command_help = s(
      "チャンネル内でご利用できるコマンドは\"/H(ﾘﾀｰﾝ)\"を入力すると表示されます"
      "。");
  accessed = s("] がアクセスしました。");
  users_of = s("のご利用者(");
  id_handle = s("ＩＤ　　　　ハンドル");
  private_msg = s("] からのメッセージです");
  enters_channel = s("] がチャンネル１に入ります");
  entered_room = s("] が入室しました");
  plaza_title = s("＊＊＊＊　ＯＬＴ＋広場　＊＊＊＊");
  plaza_menu_line = s("ＯＬＴ＋広場");
  plaza_note = s("（ＯＬＴ＋の掲示板です）");

  sig_title = s("ＳＩＧ  (SIG)");
  conference_rooms = s("電子会議室");
  room_menu = s("　１．会議室の利用方法　２．会議室の案内　３．会議室一覧");
  conference_lead = s("会議　");
  conference_menu =
      s("　１．議題・主旨・注意事項　２．参加者名簿　３．発言を読む");
  list_dated = s("番号　登録日付　タイトル　総数：　");
  list_with_id = s("番号　登録日付　加入者ＩＤ　タイトル　総数：　");
  title_prefix = s("★タイトル ");
  continue_show = s("続けて表示しますか=");
  library = s("ライブラリィ");
  select_file = s("ファイルを選択して下さい。");
  select_protocol = s("プロトコルを選んで下さい。");
  protocol_prompt = s("プロトコル=");
  download_notice = s("をダウンロードします。");
  start_transfer = s("ファイル転送プログラムを起動して下さい。");
  enter_message =
      s("先頭１行にタイトルを入力し，その後２００行以内でメッセージを入力して下"
        "さい。");
  message_word = s("メッセージ");
  written = s("書き込みました。");
  file_number_prompt = s("ファイル番号またはコマンド=");
  command_equals = s("コマンド=");
  search_word_prompt = s("検索文字またはコマンド=");
  searching = s("＊＊＊　　検　索　中　　＊＊＊");
  no_new_document = s("新しい文書はありません。");
  page_press_return = s("リターンを押して下さい。");
  move_notice_tail = s("　に移ります。");
  kanji = s("漢字");
  kana = s("カナ");
  open_bracket = s("【");
  close_bracket = s("】");
  box_open = s("＊＊＊＊　");
  box_close = s("　＊＊＊＊  (");
  short_olt = s("ＯＬＴ（＊）");
  addressee_prompt = s("宛先コードまたはコマンド=");
  channel_word = s("チャンネル");
  wide_e = s("Ｅ");
  wide_stop = s("．");
  wide_digits =
      ConvertAll(s, {"１", "２", "３", "４", "５", "６", "７", "８", "９"});
  other_services = ConvertAll(s, {"データベース  (DB)", "ショッピング  (SHOP)",
                                  "ニュース  (NEWS)", "会員情報  (INFO)"});

  forum_names = ConvertAll(
      s, {"パソコン通信フォーラム", "ゲーム", "音楽のひろば", "釣り",
          "プログラミング", "鉄道", "料理と食べ歩き", "映画館", "将棋と囲碁",
          "旅の空", "写真", "天文", "ＰＣ文化", "語学", "競馬", "アニメ"});
  forum_items = ConvertAll(
      s, {"電子会議室", "ライブラリィ", "掲示板", "お知らせ", "会員名簿"});
  protocols = ConvertAll(s, {"　１．XMODEM", "　２．YMODEM", "　３．ZMODEM"});
  handles =
      ConvertAll(s, {"やまだ", "さとう", "すずき", "たなか", "きむら", "ぽち",
                     "ﾀﾛｰ", "ねこまる", "ＳＡＫＵＲＡ", "ひろし"});
  surnames = ConvertAll(s, {"山田", "佐藤", "鈴木", "田中", "木村", "高橋",
                            "伊藤", "渡辺", "中村", "小林"});
  given_names = ConvertAll(s, {"太郎", "花子", "一郎", "次郎", "幸子", "誠",
                               "恵", "剛", "舞", "光"});
  // Some of these hold characters whose second byte is 0x5C, the backslash code, such as ソ, 能, 予
  // and 表. Others mix in half-width katakana of one byte each, so byte offsets and character
  // offsets differ.
  phrases = ConvertAll(
      s, {"こんばんは。", "例会の件、了解しました。", "よろしくお願いします。",
          "資料はこちらで用意します。", "ｶﾀｶﾅ混じりの文です。",
          "ソースは来週ライブラリィに登録します。", "今日は雨でした。",
          "ＭＳ－ＤＯＳ　６．２で動きました。", "９６００ｂｐｓは速いですね。",
          "表示がおかしい時は、ソ能表示の問題かもしれません。",
          "¥マーク（０ｘ５Ｃ）を含む文字：ソ、ポ、予、表。", "なるほど～。",
          "（笑）", "ではまた。", "ｗ", "ＲＥ：ありがとうございました",
          "次回は十四日です。", "駅前に二時集合で。"});
  subjects = ConvertAll(
      s, {"例会のお知らせ", "おはようございます", "質問です", "Ｒｅ：質問です",
          "新作ソフト", "オフ会", "バグ報告", "雑談"});
  help_lines = ConvertAll(
      s,
      {"　番号：読みたい項目の番号を入力します。", "　Ｒ　：記事を読みます。",
       "　Ｗ　：記事を書きます。", "　Ｓ　：検索します。",
       "　Ｍ　：メインメニューに戻ります。", "　Ｅ　：終了します。"});
  room_names = ConvertAll(s, {"雑談", "質問", "新作", "ＰＣ会議室", "趣味"});
}

// --------------------------------------------------------------- generator

struct Options {
  // A lower bound: the size is checked between services, and the logout is added after it is
  // reached.
  uint64_t size = 1 << 20;
  uint64_t seed = 1;
  // Must be at least 1, which main checks, because Session picks a forum at random from the table.
  int forums = 24;
  int long_every = 40000;  // lines between over-long lines; 0: none
  int debris = 3;          // percent of lines that get terminal debris
  const char* output = nullptr;
};

// Session calls one method per service, and these build their lines from Texts and pass them
// through Line to the sink. All random choices come from a single engine, so adding, removing or
// moving one draw changes everything that follows it for a given seed.
class Generator {
 public:
  Generator(const Options& o, const Texts& t, Sink& out)
      : o_(o), t_(t), out_(out), rng_(o.seed) {
    // MakeForum draws no random numbers, so the forum table depends on the number of forums alone
    // and is the same for every seed.
    for (int i = 0; i < o.forums; ++i) forums_.push_back(MakeForum(i));
  }

  // Each service starts at the main menu's prompt and has to leave the session there again, so
  // that any service can follow any other. With a size of 0 the log is just the login, one main
  // menu and the logout.
  void Session() {
    for (const auto& l : t_.login) Line(l);
    MainMenu();
    while (out_.total() < o_.size) {
      // The limits are cumulative. Of 100 draws, about 30 go to a forum, 18 to mail, 18 to OLT, 6
      // to the forum list, 8 to help, 8 to a jump and 12 to other services; a draw of 50 calls
      // Olt.
      int r = Pick(100);
      if (r < 30) {
        Forum(forums_[Pick(static_cast<int>(forums_.size()))]);
      } else if (r < 48) {
        Mail();
      } else if (r < 66) {
        Olt();
      } else if (r < 72) {
        SigList();
      } else if (r < 80) {
        MainHelp();
      } else if (r < 88) {
        Jump();
      } else {
        OtherService();
      }
    }
    for (const auto& l : t_.logout) Line(l);
  }

 private:
  struct ForumInfo {
    std::string title, code;
    // Selects the title form with asterisks; ForumMenu then prints the title without a list of
    // items.
    bool boxed;
    // Number of menu rows, from 3 to 5, including the last one, which is labelled with a letter
    // instead of a digit.
    int items;
  };

  // Derives everything from the index. Forum 137 gets the code F37SIG1 (137 % 100 and 137 / 100),
  // the tenth of the 16 names (137 % 16 is 9) with the suffix 8, an unboxed title (137 % 3 is 2)
  // and 5 items.
  ForumInfo MakeForum(int i) {
    ForumInfo f;
    const std::string& name = t_.forum_names[i % t_.forum_names.size()];
    char code[16];
    std::snprintf(code, sizeof code, "F%02dSIG%d", i % 100, i / 100);
    f.code = code;
    f.boxed = i % 3 == 1;
    f.items = 3 + i % 3;
    std::string suffix;
    // Names repeat from index 16 on; the suffix tells the rounds apart, so forum 16 has the first
    // name followed by 1.
    if (i >= static_cast<int>(t_.forum_names.size()))
      suffix = std::to_string(i / t_.forum_names.size());
    if (f.boxed) {
      f.title = t_.box_open + name + suffix + t_.box_close + f.code + ")";
    } else {
      f.title = name + suffix + "  (" + f.code + ")";
    }
    return f;
  }

  // Returns 0 to n - 1; n must be positive, since 0 would divide by zero. The C++ standard fixes
  // the sequence of mt19937_64 but not that of its distributions, so a plain remainder doesn't
  // depend on the library.
  int Pick(int n) {
    return static_cast<int>(rng_() % static_cast<uint64_t>(n));
  }
  // Draws a number even when percent is 0 or 100, so the call always uses up one step of the
  // engine.
  bool Chance(int percent) { return Pick(100) < percent; }
  const std::string& Of(const std::vector<std::string>& v) {
    return v[Pick(static_cast<int>(v.size()))];
  }

  // A title line: never given debris, so that the forums found stay the
  // forums generated (debris on titles would make new pseudo-forums).
  void Title(std::string_view text) { Line(text, false); }

  // One line with CR LF, sometimes with debris or made over-long.
  void Line(std::string_view text, bool debris_ok = true) {
    // Titles are counted as well. When a multiple of long_every falls on a title, that line stays
    // as it is and the next over-long line comes one full interval later.
    ++lines_;
    // The text of a title goes out untouched, but its line end can still lose the LF below.
    if (!debris_ok) {
      out_.Bytes(text);
    } else if (o_.long_every > 0 && lines_ % o_.long_every == 0) {
      std::string s(text);
      // A new limit between 256 and 1155 is drawn on each pass, so the result has at least 256
      // bytes, one more than the line reader keeps. A line of 300 bytes stops growing as soon as
      // the draw is 44 or less.
      while (s.size() < 256 + static_cast<size_t>(Pick(900)))
        s += Of(t_.phrases);
      out_.Bytes(s);
    } else if (Chance(o_.debris)) {
      out_.Bytes(Debris(text));
    } else {
      out_.Bytes(text);
    }
    // A few line ends lose their LF; a CR alone still ends the line.
    out_.Bytes(Pick(500) == 0 ? "\r" : "\r\n");
  }

  std::string Debris(std::string_view text) {
    std::string s(text);
    // The nine kinds are equally likely; the default branch takes the value 8.
    switch (Pick(9)) {
      case 0:  // a typo erased with a backspace
        s += "x\b";
        s += Of(t_.phrases);
        break;
      case 1:  // a double-byte character erased by two backspaces
        s += t_.wide_space + "\b\b";
        break;
      case 2:  // the bell, at the start or after a character
        s.insert(0, "\a");
        break;
      case 3:  // XON flow control
        // Rounding down to an even offset keeps double-byte characters whole when only such
        // characters come before: 10 bytes give 5, then 4. An odd number of single-byte characters
        // before that point can put the insertion inside a pair.
        s.insert(s.size() / 2 & ~size_t{1}, "\x11");
        break;
      case 4:  // the host's rejection notice, cut into the line
        s.insert(s.size() / 2 & ~size_t{1}, "PLEASE TRY AGAIN(REJECTED)");
        break;
      case 5:  // a broken character: a lone lead byte at the end
        // The CR of the line end comes directly after this byte, so a reader that pairs bytes
        // blindly would take the CR for the second half of a character.
        s += '\x82';
        break;
      case 6:  // bytes that begin no character
        s += "\x80\xA0\xFD\xFE\xFF";
        break;
      case 7:  // a lone LF inside the line
        s.insert(0, "\n");
        break;
      default:  // a NUL from line noise
        // The NUL reaches the file because the length travels with the string through Bytes and
        // fwrite; a C string would end here.
        s += '\0';
        break;
    }
    return s;
  }

  // Puts the host's prompt and the typed answer on one line, as an echo would show them. An empty
  // answer stands for a bare return. Being an ordinary line, it can receive debris.
  void Prompt(std::string_view answer) {
    Line(t_.prompt + std::string(answer));
  }

  std::string Id() {
    static const char* const kPrefix[] = {"NEC", "PCS", "GBC", "MYM"};
    char id[16];
    // Always eight characters, the number padded with zeros: 42 gives NEC00042.
    std::snprintf(id, sizeof id, "%s%05d", kPrefix[Pick(4)], Pick(100000));
    return id;
  }
  std::string Name() {
    return Of(t_.surnames) + t_.wide_space + Of(t_.given_names);
  }
  std::string Date() {
    char d[16];
    // Days stop at 28 so that the date exists in every month. Each call draws afresh, so dates in
    // a list are in no order.
    std::snprintf(d, sizeof d, "95/%02d/%02d", 1 + Pick(12), 1 + Pick(28));
    return d;
  }
  std::string Time() {
    char d[16];
    std::snprintf(d, sizeof d, "%02d:%02d", Pick(24), Pick(60));
    return d;
  }
  // Pads on the left with spaces; the width is a minimum, so a larger value is not cut. Number(3,
  // 7) gives two spaces and a 7.
  std::string Number(int width, int value) {
    char d[16];
    std::snprintf(d, sizeof d, "%*d", width, value);
    return d;
  }
  std::string Body() {
    std::string s = Chance(50) ? t_.wide_space : "";
    int n = 1 + Pick(3);
    for (int i = 0; i < n; ++i) s += Of(t_.phrases);
    return s;
  }
  // Writes exactly n lines, about 8 in 100 of them blank. Compose and Message report the same n as
  // the number of lines accepted.
  void Bodies(int n) {
    for (int i = 0; i < n; ++i) Line(Chance(8) ? "" : Body());
  }

  void MainMenu() {
    Title(t_.main_title);
    for (const auto& l : t_.main_menu) Line(l);
  }

  void MainHelp() {
    Prompt("H");
    for (const auto& l : t_.main_help) Line(l);
    // Help doesn't show the menu again; the empty answer leaves the session at the prompt, ready
    // for the next service.
    Prompt("");
  }

  // ----- mail
  void Mail() {
    Prompt("1");
    Line("");
    Title(t_.mail_title);
    for (const auto& l : t_.mail_menu) Line(l);
    Prompt("1");
    Line("");
    if (Chance(10)) {
      Line(t_.mail_none);
    } else {
      // The same count goes into the heading, the list and the letters. IDs, names, dates and
      // subjects are drawn separately for the list and for each letter, so only the count agrees
      // between them.
      int n = 1 + Pick(6);
      Line(t_.mail_list_head + Number(3, n));
      Line(t_.mail_list_cols);
      for (int i = 1; i <= n; ++i)
        Line(t_.wide_space + Number(3, i) + "  " + Id() + t_.wide_space +
             Name() + "   " + Date() + " " + Time() + t_.wide_space +
             Of(t_.subjects));
      for (int i = 1; i <= n; ++i) {
        Prompt(std::to_string(i));
        Line("");
        Line("#" + Number(8, Pick(99999999)) + "         " + Date() + "    " +
             Time() + ":00");
        Line(t_.sender + Id() + "  " + Name());
        Line(t_.recipient + "NEC12345  " + Name());
        if (Chance(20)) Line("        " + Id() + "  " + Name());
        Line(t_.subject + Of(t_.subjects));
        Line("");
        Bodies(2 + Pick(12));
        Line("");
      }
    }
    // Has to come before the M below, since writing a message starts from the mail menu.
    if (Chance(30)) Compose();
    Prompt("M");
    Line("");
    MainMenu();
  }

  void Compose() {
    Prompt("3");
    Line("");
    Line(t_.addressee_request);
    Line(t_.addressee_prompt + "PCS12345");
    Line("");
    Line(t_.accepted_name + Name());
    Line("");
    Line(t_.more_addressees);
    Line("");
    Line(t_.compose_request);
    // Drawn before the text because the receipt below repeats it. The subject line is not included
    // in the count.
    int n = 1 + Pick(8);
    Line(Of(t_.subjects));
    Bodies(n);
    Line(t_.command_equals + "S");
    Line("");
    Line(t_.mail_document + " (" + Number(4, n) + ")" + t_.lines_accepted);
    Line(t_.sender + "NEC12345  " + Name());
    Line(t_.recipient + Id() + "  " + Name());
    Line(t_.subject + Of(t_.subjects));
    Line(t_.send_on_g);
    Line(t_.command_equals + "G");
    Line("");
    Line(t_.sending);
    Line(t_.mail_sent);
  }

  // ----- OLT
  void OltMenu(bool wide) {
    Title(wide ? t_.olt_title_wide : t_.olt_title);
    for (const auto& l : t_.olt_menu) Line(l);
  }

  // "[01:ID:handle" of a talk line or notice, without its closing bracket.
  std::string TalkerOpen() { return "[01:" + Id() + ":" + Of(t_.handles); }
  std::string Talker() { return TalkerOpen() + "]"; }

  // An OLT user record: ID, "[cc:nnn:name(12 bytes)]", "【漢字】" or
  // "【カナ】".
  std::string UserRecord() {
    // Names are padded with spaces to 12 bytes, not characters: a handle of three half-width
    // katakana gets 9 spaces. The longest handle in the list fills the field exactly; a longer one
    // would be cut at the twelfth byte.
    std::string name = Of(t_.handles);
    while (name.size() < 12) name += ' ';
    name.resize(12);
    return Id() + " [01:" + Number(3, Pick(999)) + ":" + name + "]" +
           t_.open_bracket + (Chance(50) ? t_.kanji : t_.kana) +
           t_.close_bracket;
  }

  void Olt() {
    Prompt("2");
    Line("");
    // Drawn once per visit, so the menu keeps the same title form each time it is shown until the
    // visit ends.
    bool wide = Chance(20);
    OltMenu(wide);
    int visits = 1 + Pick(2);
    for (int v = 0; v < visits; ++v) {
      if (Chance(70)) {
        Talk();
      } else {
        Plaza();
      }
      // Talk and Plaza end without a menu, so it is shown here for the next choice or for the E
      // that leaves OLT.
      OltMenu(wide);
    }
    Prompt("E");
    Line("");
    MainMenu();
  }

  void Talk() {
    Prompt("1");
    Line("");
    Line(t_.greeting);
    Line(t_.channel_range);
    Line(t_.channel_list_head);
    // n is drawn once, in the initialiser; a Pick in the condition would set a new limit on each
    // pass.
    for (int c = 0, n = 1 + Pick(4); c < n; ++c)
      Line("SC(" + Number(2, 1 + Pick(30)) + " :" + Number(3, 1 + Pick(9)));
    Line("");
    Line(t_.channel_prompt + "1");
    Line(t_.exit_help);
    Line(t_.command_help);
    // The notice texts begin with the closing bracket themselves, so they follow TalkerOpen and
    // not Talker.
    Line("-------- " + TalkerOpen() + t_.accessed);
    for (int i = 0, n = 5 + Pick(60); i < n; ++i) {
      // About 80 in 100 events are plain talk; the user list, user records, private messages and
      // entry notices take about 5 each.
      int r = Pick(100);
      if (r < 80) {
        Line(Talker() + " " + Body());
      } else if (r < 85) {
        Line("/U");
        // The 3 announced here must match the number of rows the loop below prints.
        Line(t_.channel_word + "01" + t_.users_of + Number(3, 3) + ")");
        Line(t_.id_handle);
        for (int k = 0; k < 3; ++k) Line(Id() + "    " + Of(t_.handles));
        Line("");
      } else if (r < 90) {
        Line("/W");
        std::string rec = UserRecord();
        // Two records can share a line, separated by two spaces, so a reader can't assume one user
        // per line.
        if (Chance(50)) rec += "  " + UserRecord();
        Line(rec);
      } else if (r < 95) {
        Line("-------- [" + Id() + ":" + Of(t_.handles) + t_.private_msg);
        Line(Body());
      } else {
        Line("-------- " + TalkerOpen() +
             (Chance(50) ? t_.enters_channel : t_.entered_room));
      }
    }
    Line("/E");
  }

  void Plaza() {
    Prompt("2");
    Line("");
    Title(t_.plaza_title);
    Line(t_.plaza_menu_line);
    Line(t_.plaza_note);
    Bodies(2 + Pick(10));
    Prompt("E");
    Line("");
  }

  // ----- forums
  void SigList() {
    Prompt("3");
    Line("");
    Title(t_.sig_title);
    // Lists the first 20 forums at most. With the default of 24 the last four are missing here but
    // still get visited, since Forum and Jump pick from the whole table.
    for (size_t i = 0; i < forums_.size() && i < 20; ++i)
      Line(t_.wide_space + Number(2, static_cast<int>(i) + 1) + "." +
           forums_[i].title);
    Prompt("M");
    Line("");
    MainMenu();
  }

  void Jump() {
    const ForumInfo& f = forums_[Pick(static_cast<int>(forums_.size()))];
    Prompt("J " + f.code);
    if (Chance(50)) Line(t_.wide_space + f.code + t_.move_notice_tail);
    Line("");
    ForumBody(f);
  }

  void OtherService() {
    // Answers 4 to 8, leaving 1 to 3 to Mail, Olt and SigList. The title is drawn separately, so
    // it need not match the number.
    Prompt(std::to_string(4 + Pick(5)));
    Line("");
    Title(Of(t_.other_services));
    Bodies(3 + Pick(10));
    Prompt("M");
    Line("");
    MainMenu();
  }

  void Forum(const ForumInfo& f) {
    Prompt("J " + f.code);
    Line("");
    ForumBody(f);
  }

  void ForumMenu(const ForumInfo& f) {
    Title(f.title);
    // A boxed forum shows its title alone, so the next prompt follows it directly.
    if (f.boxed) return;
    Line("");
    for (int i = 1; i <= f.items; ++i) {
      // "　１．" with the item's own full-width number; the last is "Ｅ．".
      std::string item = t_.wide_space;
      // With 4 items the rows are labelled １, ２, ３ and Ｅ. At most 5 rows are printed, so the index
      // stays well inside the nine digits.
      item += i == f.items ? t_.wide_e : t_.wide_digits[i - 1];
      item += t_.wide_stop;
      item += t_.forum_items[(i - 1) % t_.forum_items.size()];
      Line(item);
    }
    Line("");
  }

  void ForumBody(const ForumInfo& f) {
    ForumMenu(f);
    for (int k = 0, n = 2 + Pick(5); k < n; ++k) {
      // The number only has to exist in the menu. What happens next is drawn separately, so the
      // same number can lead to different activities.
      Prompt(std::to_string(1 + Pick(f.items)));
      Line("");
      int r = Pick(100);
      if (r < 35) {
        Conference();
      } else if (r < 55) {
        Articles();
      } else if (r < 70) {
        Library();
      } else if (r < 78) {
        Message();
      } else if (r < 82) {
        SigOlt(f);
      } else if (r < 90) {
        Prompt("H");
        for (const auto& l : t_.help_lines) Line(l);
      } else {
        Prompt("S");
        Line(t_.search_word_prompt + Of(t_.subjects));
        Line(t_.searching);
        Line(Chance(50) ? t_.no_new_document : Body());
      }
    }
    // Unboxed forums always leave with M, and && then skips the draw; boxed ones leave with s
    // about half the time.
    Prompt(f.boxed && Chance(50) ? "s" : "M");
    Line("");
    MainMenu();
  }

  // The OLT entered from inside a forum: short OLT titles around a talk, and
  // back to the forum through its title.
  void SigOlt(const ForumInfo& f) {
    Prompt("O");
    Line("");
    Title(t_.short_olt);
    Line("");
    // Talk writes its own prompt and ends with /E, so only the titles around it differ from a talk
    // reached through the main menu.
    Talk();
    Title(t_.short_olt);
    Line("");
    Prompt("E");
    Line("");
    // Showing the forum's title again marks the lines that follow as belonging to the forum and
    // not to OLT.
    ForumMenu(f);
  }

  void Conference() {
    Line(t_.conference_rooms);
    Line("");
    Line(t_.room_menu);
    Line("");
    Prompt(std::to_string(3 + Pick(7)));
    Line("");
    for (int i = 0; i < 3; ++i) Line(t_.wide_space + Of(t_.room_names));
    Prompt("1");
    Line("");
    Line(t_.conference_lead + Of(t_.room_names));
    Line(t_.wide_space + "NEC12345");
    Line(t_.conference_menu);
    Line("");
    Prompt("3");
    // Reading a room's messages produces the same list and article format as the forum's own
    // articles.
    Articles();
  }

  void Articles() {
    int n = 2 + Pick(10);
    Line("");
    Line((Chance(50) ? t_.list_dated : t_.list_with_id) + Number(4, n));
    for (int i = 1; i <= n; ++i)
      Line(Number(4, i) + "  " + Date() + "  " + Of(t_.subjects));
    Prompt("R");
    for (int i = 1; i <= n; ++i) {
      Line("");
      std::string head = "(" + Id() + ")  " + Date() + "  " + Time() + "  (" +
                         Number(3, i) + ")";
      // Only the first article carries the title mark; the others begin with the bracketed ID.
      Line(i == 1 ? t_.title_prefix + head : head);
      Line(Chance(85) ? t_.wide_space + Name() : Of(t_.handles));
      Line(Of(t_.subjects));
      int body = 2 + Pick(20);
      // Bodies of more than 12 lines are split over two pages. The division rounds down, so 15
      // gives two pages of 7 lines, each followed by its page mark, with the continue prompt only
      // between them.
      int pages = body > 12 ? 2 : 1;
      for (int p = 1; p <= pages; ++p) {
        Bodies(body / pages);
        if (pages > 1) {
          Line(Number(3, p) + "/" + Number(3, pages));
          if (p < pages) Line(t_.continue_show + "Y");
        }
      }
    }
  }

  void Library() {
    Line(t_.library);
    Line(t_.wide_space + t_.wide_digits[0] + t_.wide_stop + t_.forum_items[1]);
    Prompt("2");
    Line("");
    Line(t_.select_file);
    for (int i = 1; i <= 3; ++i)
      Line(t_.wide_space + Number(2, i) + ". PROG" + std::to_string(i) +
           ".LZH");
    Line(t_.file_number_prompt + std::to_string(1 + Pick(3)));
    Line("");
    Line(t_.select_protocol);
    for (const auto& l : t_.protocols) Line(l);
    Line(t_.protocol_prompt + std::to_string(1 + Pick(3)));
    Line("");
    Line("PROGRAM1.LZH" + t_.download_notice);
    Line(t_.start_transfer);
    Line("");
    Line("");
    Line(t_.page_press_return);
  }

  void Message() {
    Prompt("W");
    Line(t_.enter_message);
    Line(Of(t_.subjects));
    int n = 1 + Pick(10);
    Bodies(n);
    // The same command ends message entry here and a talk in Talk, so its meaning depends on where
    // the session is.
    Line("/E");
    Line(t_.message_word + " (" + Number(4, n) + ")" + t_.lines_accepted);
    Line(t_.written);
  }

  // Options, texts and sink are held by reference and must outlive the generator; main declares
  // them before it.
  const Options& o_;
  const Texts& t_;
  Sink& out_;
  std::mt19937_64 rng_;
  std::vector<ForumInfo> forums_;
  uint64_t lines_ = 0;
};

// Suffixes are powers of 1024: 32M becomes 32 << 20, or 33554432. Without a suffix the number is
// in bytes.
uint64_t ParseSize(const char* s) {
  char* end = nullptr;
  uint64_t n = std::strtoull(s, &end, 10);
  if (*end == 'K' || *end == 'k') n <<= 10;
  if (*end == 'M' || *end == 'm') n <<= 20;
  if (*end == 'G' || *end == 'g') n <<= 30;
  return n;
}

[[noreturn]] void Usage() {
  std::fputs(
      "usage: gen_log [--size BYTES[K|M|G]] [--seed N] [--forums N]\n"
      "               [--long-every LINES] [--debris PERCENT] OUTPUT|-\n",
      stderr);
  // Status 2 marks a wrong command line; failures while running give 1.
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Takes the argument after an option and moves i past it, so the loop doesn't read it again as
    // an option or as the output name.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--size") {
      o.size = ParseSize(value());
    } else if (a == "--seed") {
      o.seed = std::strtoull(value(), nullptr, 10);
    } else if (a == "--forums") {
      o.forums = std::atoi(value());
    } else if (a == "--long-every") {
      o.long_every = std::atoi(value());
    } else if (a == "--debris") {
      // A single dash is shorter than two characters and so falls through to the output name,
      // where it means stdout.
      o.debris = std::atoi(value());
    } else if (a.size() > 1 && a[0] == '-') {
      Usage();
    } else {
      o.output = argv[i];
    }
  }
  if (o.output == nullptr || o.forums < 1) Usage();
  std::FILE* f =
      std::string_view(o.output) == "-" ? stdout : std::fopen(o.output, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "gen_log: cannot create %s: %s\n", o.output,
                 std::strerror(errno));
    return 1;
  }
  Cp932 sjis;
  Texts texts(sjis);
  {
    // The inner block destroys the sink, and so writes its last chunk, before the file is closed
    // below.
    Sink sink(f);
    Generator(o, texts, sink).Session();
  }
  // Buffered data can fail to reach the disk as late as fclose, so its result counts as a write
  // error too.
  if (f != stdout && std::fclose(f) != 0) {
    std::perror("gen_log: close");
    return 1;
  }
  return 0;
}
