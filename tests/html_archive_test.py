#!/usr/bin/env python3
"""orikan-cli --html-dir: the static archive of an output folder.

    html_archive_test.py ORIKAN_CLI REPO_ROOT [--browser]

Runs the real orikan-cli on the bundled sample and on made-up logs, then
reads the pages back with Python's own HTML parser and CP932 codec: every
line of every output file once, in order, under its anchor; a section per
run headed by its date; the index's rows; every link resolving to a file and
an id; a log's markup shown as text; pages of files a run did not write left
alone; tidy reporting nothing. With --browser, headless Chromium opens the
index and a forum page and must log no console message.
"""
import calendar
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

CLI = os.path.abspath(sys.argv[1])
ROOT = os.path.abspath(sys.argv[2])
BROWSER = "--browser" in sys.argv[3:]
SAMPLE = os.path.join(ROOT, "examples", "van.log")

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


# Tags a page may hold; any other (script, iframe, img, ...) would be a
# log's bytes turned into markup.
ALLOWED_TAGS = {
    "html", "head", "meta", "title", "link", "body", "header", "nav", "h1",
    "h2", "p", "main", "pre", "span", "a", "section", "footer", "table",
    "thead", "tbody", "tr", "th", "td",
}
OUTPUT_NAME = re.compile(r"^(main\.log|mail\.log|olt\.log|oltb\.log|id\.lst|"
                         r"[A-Za-z0-9 _]{1,8}\.LOG)$")


class Page(html.parser.HTMLParser):
    """A page as the tests see it: ids, links, lines, sections, rows."""

    def __init__(self, path):
        super().__init__(convert_charrefs=True)
        self.ids, self.hrefs, self.tags = [], [], set()
        self.lines = []        # (id, text) of every line span, in order
        self.sections = []     # [id, heading text, first line number]
        self.rows = []         # the index's table rows, cell texts
        self.title = ""        # the page's p.title
        self._line = None      # the line span being read
        self._in_pre = False
        self._in_number = False
        self._in_h2 = self._in_title = False
        self._row = self._cell = None
        self.bad_attrs = []
        with open(path, encoding="utf-8") as f:
            self.feed(f.read())
        self.close()

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        a = dict(attrs)
        for name, _ in attrs:
            if name.startswith("on") or name in ("style", "src", "srcdoc"):
                self.bad_attrs.append((tag, name))
        if "id" in a:
            self.ids.append(a["id"])
        if "href" in a:
            self.hrefs.append(a["href"])
        if tag == "pre":
            self._in_pre = True
        elif tag == "span" and self._in_pre:
            self._line = [a["id"], ""]
        elif tag == "a" and self._line is not None and self._line[1] == "":
            self._in_number = True
        elif tag == "section":
            self.sections.append([a["id"], "", None])
        elif tag == "h2":
            self._in_h2 = True
        elif tag == "p" and a.get("class") == "title":
            self._in_title = True
        elif tag == "tr":
            self._row = []
        elif tag in ("td", "th") and self._row is not None:
            self._cell = ""

    def handle_endtag(self, tag):
        if tag == "pre":
            self._in_pre = False
        elif tag == "span" and self._line is not None:
            self.lines.append(tuple(self._line))
            if self.sections and self.sections[-1][2] is None:
                self.sections[-1][2] = int(self._line[0][1:])
            self._line = None
        elif tag == "a":
            self._in_number = False
        elif tag == "h2":
            self._in_h2 = False
        elif tag == "p":
            self._in_title = False
        elif tag in ("td", "th") and self._cell is not None:
            self._row.append(self._cell)
            self._cell = None
        elif tag == "tr" and self._row is not None:
            self.rows.append(self._row)
            self._row = None

    def handle_data(self, data):
        if self._line is not None and not self._in_number:
            self._line[1] += data
        if self._in_h2:
            self.sections[-1][1] += data
        if self._in_title:
            self.title += data
        if self._cell is not None:
            self._cell += data


def shown(text):
    """A line's text as a page must show it: control bytes as pictures."""
    out = []
    for ch in text:
        c = ord(ch)
        if c < 0x20:
            out.append(chr(0x2400 + c))
        elif c == 0x7F:
            out.append("\u2421")
        elif 0x80 <= c <= 0x9F:
            out.append("\ufffd")
        else:
            out.append(ch)
    return "".join(out)


def file_lines(path):
    """The lines of an output file: CR LF lines of CP932 text."""
    data = open(path, "rb").read()
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [shown(line.decode("cp932", errors="replace")) for line in lines]


def run_cli(work, args, log_bytes, stamp):
    """One orikan-cli run in `work` of a log holding `log_bytes`, its
    time stamp `stamp` (seconds, UTC); returns the completed process."""
    log = os.path.join(work, "van.log")
    with open(log, "wb") as f:
        f.write(log_bytes)
    os.utime(log, (stamp, stamp))
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8",
               XDG_CONFIG_HOME=os.path.join(work, ".cfg"))
    return subprocess.run([CLI, "--no-wait"] + args + ["van.log"], cwd=work,
                          env=env, stdin=subprocess.DEVNULL,
                          capture_output=True)


def utc(text):
    return calendar.timegm(time.strptime(text, "%Y-%m-%d %H:%M"))


def walk_links(site):
    """Every href of every page points to an existing file and id."""
    pages = {}
    for name in os.listdir(site):
        if name.endswith(".html"):
            pages[name] = Page(os.path.join(site, name))
    for name, page in pages.items():
        check(len(page.ids) == len(set(page.ids)), f"{name}: ids repeat")
        check(not (page.tags - ALLOWED_TAGS),
              f"{name}: unexpected tags {page.tags - ALLOWED_TAGS}")
        check(not page.bad_attrs, f"{name}: attributes {page.bad_attrs}")
        for href in page.hrefs:
            target, _, fragment = href.partition("#")
            check(not urllib.parse.urlsplit(href).scheme,
                  f"{name}: link {href!r} leaves the archive")
            target = urllib.parse.unquote(target) or name
            check(os.path.isfile(os.path.join(site, target)),
                  f"{name}: link {href!r} to a missing file")
            if fragment and target in pages:
                check(fragment in pages[target].ids,
                      f"{name}: link {href!r} to a missing id")
    return pages


def tidy_clean(site):
    for name in sorted(os.listdir(site)):
        if not name.endswith(".html"):
            continue
        r = subprocess.run(["tidy", "-e", "-q", os.path.join(site, name)],
                           capture_output=True, text=True)
        check(r.returncode == 0 and not r.stderr.strip(),
              f"tidy on {name}: {r.returncode} {r.stderr.strip()}")


def check_pages_hold_files(work, site):
    """Each page: every line of its file once, in order, L1..Ln; a section
    per block, first line its separator, headed by its date."""
    for name in os.listdir(work):
        if not OUTPUT_NAME.match(name):
            continue
        page = Page(os.path.join(site, name + ".html"))
        want = file_lines(os.path.join(work, name))
        check([t for _, t in page.lines] == want, f"{name}: lines differ")
        check([i for i, _ in page.lines] ==
              [f"L{n}" for n in range(1, len(want) + 1)],
              f"{name}: line anchors")
        for sec_id, heading, first in page.sections:
            sep = want[first - 1]
            check(sep.startswith("*---") and sep.endswith("---*"),
                  f"{name} {sec_id}: begins with {sep!r}")
            # "1995.10. 6 07:05" in the separator, 1995-10-06 07:05 on top.
            y, mo, d, h, mi = re.match(
                r"\*-+  (\d{4})\.([ \d]\d)\.([ \d]\d) (\d\d):(\d\d)", sep).groups()
            check(heading == f"{y}-{int(mo):02d}-{int(d):02d} {h}:{mi}",
                  f"{name} {sec_id}: heading {heading!r} for {sep!r}")


def main():
    for tool in ["tidy"] + (["chromium"] if BROWSER else []):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (tools/setup.sh installs it)")
            return 1
    top = tempfile.mkdtemp(prefix="orikan-html-")
    try:
        if BROWSER:
            browser_checks(top)
        else:
            archive_checks(top)
            hostile_checks(top)
            odd_files_checks(top)
            dry_run_checks(top)
            refusal_checks(top)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("FAILED" if failures else "ok", len(failures))
    return 1 if failures else 0


T1, T2, T3 = "1995-10-06 07:05", "1995-10-07 21:30", "1995-10-09 08:00"
PLAIN_LOG = ("\r\n".join(["another session, only main-menu traffic in it",
                          "enough of it to keep main.log over a hundred bytes",
                          "and a third line"]) + "\r\n").encode()


def archive_checks(top):
    work = os.path.join(top, "w")
    site = os.path.join(work, "site")
    os.makedirs(site)
    sample = open(SAMPLE, "rb").read()
    for stamp in (T1, T2):
        r = run_cli(work, ["--flags", "000111", "--html-dir", "site"], sample,
                    utc(stamp))
        check(r.returncode == 0, f"sample run: {r.returncode} {r.stderr!r}")
    # Eight output files, a page each, and the index.
    check(b"HTML archive      9 pages" in r.stdout, f"console: {r.stdout!r}")
    check_pages_hold_files(work, site)
    pages = walk_links(site)
    tidy_clean(site)

    # The index: every output file of the folder, sorted by kind, then name.
    index = pages["index.html"]
    rows = index.rows[1:]
    names = [row[0] for row in rows]
    expected_order = ["main.log", "mail.log", "olt.log", "oltb.log",
                      "BBS.LOG", "GAME.LOG", "TUSHIN.LOG", "id.lst"]
    check(names == expected_order, f"index order {names}")
    kinds = {"main.log": "main", "mail.log": "mail", "olt.log": "OLT minutes",
             "oltb.log": "plaza", "id.lst": "ID list", "BBS.LOG": "forum",
             "GAME.LOG": "forum", "TUSHIN.LOG": "forum"}
    # The forums' titles as the sample's SIG menus and titles give them.
    titles = {"BBS.LOG": "ＰＣ－ＶＡＮ掲示板  (BBS)",
              "GAME.LOG": "ゲーム  (GAME)",
              "TUSHIN.LOG": "パソコン通信フォーラム  (TUSHIN)"}
    for row in rows:
        name, kind, title, runs, first, last, size = row
        check(kind == kinds[name], f"{name}: kind {kind!r}")
        if name in titles:
            check(title == titles[name], f"{name}: title {title!r}")
            check(pages[name + ".html"].title == titles[name],
                  f"{name}: page title {pages[name + '.html'].title!r}")
        # Every file but id.lst (it has no headers) got one block per run.
        if name == "id.lst":
            check((runs, first, last) == ("\u2014", "", ""),
                  f"id.lst row {row}")
        else:
            check((runs, first, last) == ("2", T1, T2), f"{name} row {row}")
        bytes_on_disk = os.path.getsize(os.path.join(work, name))
        check(size == f"{bytes_on_disk:,}", f"{name}: size {size}")

    # A third run writes main.log and mail.log only: every other page stays
    # as it was, byte for byte and time stamp; the index follows.
    before = {n: (open(os.path.join(site, n), "rb").read(),
                  os.stat(os.path.join(site, n)).st_mtime_ns)
              for n in os.listdir(site)}
    time.sleep(0.05)
    r = run_cli(work, ["--html-dir", "site"], PLAIN_LOG, utc(T3))
    check(r.returncode == 0, f"third run: {r.returncode} {r.stderr!r}")
    check(b"HTML archive      3 pages" in r.stdout, f"console: {r.stdout!r}")
    for n, (data, mtime) in before.items():
        now = os.path.join(site, n)
        changed = (open(now, "rb").read(), os.stat(now).st_mtime_ns) != (data, mtime)
        should = n in ("main.log.html", "mail.log.html", "index.html",
                       "orikan-archive.dat")
        check(changed == should, f"third run: {n} changed={changed}")
    check_pages_hold_files(work, site)
    pages = walk_links(site)
    rows = {row[0]: row for row in pages["index.html"].rows[1:]}
    check(rows["main.log"][3:6] == ["3", T1, T3], f"main row {rows['main.log']}")
    check(rows["BBS.LOG"][2:6] == [titles["BBS.LOG"], "2", T1, T2],
          f"BBS row kept {rows['BBS.LOG']}")
    main_page = pages["main.log.html"]
    check([s[0] for s in main_page.sections] == ["b1", "b2", "b3"],
          f"main sections {main_page.sections}")

    # A page lost (a crash, a hand) comes back with the next run, and so
    # does every page when the record of them is gone.
    os.remove(os.path.join(site, "GAME.LOG.html"))
    r = run_cli(work, ["--html-dir", "site"], PLAIN_LOG, utc(T3) + 3600)
    check(b"HTML archive      4 pages" in r.stdout, f"healing: {r.stdout!r}")
    check(Page(os.path.join(site, "GAME.LOG.html")).title == titles["GAME.LOG"],
          "healed page keeps its title")
    os.remove(os.path.join(site, "orikan-archive.dat"))
    r = run_cli(work, ["--html-dir", "site"], PLAIN_LOG, utc(T3) + 7200)
    check(b"HTML archive      9 pages" in r.stdout, f"no record: {r.stdout!r}")
    check_pages_hold_files(work, site)
    walk_links(site)
    tidy_clean(site)
    check(not os.path.exists(os.path.join(site, "$html$.$$$")),
          "temporary page left behind")


def hostile_checks(top):
    """A log's markup, quotes, references and control bytes are text."""
    work = os.path.join(top, "hostile")
    site = os.path.join(work, "site")
    os.makedirs(site)
    talk = (b'talk <script>alert("x")</script> & &amp; "q" \'s </a>'
            b'<a href="javascript:alert(1)">x</a> <img src=x onerror=alert(1)>')
    controls = b"ctl \x01\x02\x1b[31m\x7f\tend \x85\x40 \x80 <!-- --> ]]>"
    padding = b"more padding text to pass one hundred bytes of main.log here"
    r = run_cli(work, ["--html-dir", "site"],
                talk + b"\r\n" + controls + b"\r\n" + padding + b"\r\n",
                utc(T1))
    check(r.returncode == 0, f"hostile run: {r.returncode} {r.stderr!r}")
    page = Page(os.path.join(site, "main.log.html"))
    texts = [t for _, t in page.lines]
    check(talk.decode() in texts, f"markup as text: {texts}")
    want = ("ctl \u2401\u2402\u241b[31m\u2421\u2409end \u3013 \ufffd "
            "<!-- --> ]]>")
    check(want in texts, f"controls as pictures: {texts}")
    check(not (page.tags - ALLOWED_TAGS), f"tags {page.tags}")
    raw = open(os.path.join(site, "main.log.html"), "rb").read()
    check(b"<script" not in raw and b"<img" not in raw, "raw markup")
    check(not re.search(rb"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]", raw),
          "a control byte reached the page")
    walk_links(site)
    tidy_clean(site)


def odd_files_checks(top):
    """Output files the run did not write get pages too: an empty one, a
    forum file whose code holds a space, one without a last line end."""
    work = os.path.join(top, "odd")
    site = os.path.join(work, "site")
    os.makedirs(site)
    open(os.path.join(work, "id.lst"), "wb").close()
    with open(os.path.join(work, "MY SIG.LOG"), "wb") as f:
        f.write(b"\r\n" + b"*" + b"-" * 27 + b"  1995.10. 6 07:05  " +
                b"-" * 27 + b"*\r\nno line end")
    r = run_cli(work, ["--html-dir", "site"], PLAIN_LOG, utc(T1))
    check(r.returncode == 0, f"odd files run: {r.returncode} {r.stderr!r}")
    check_pages_hold_files(work, site)
    pages = walk_links(site)
    rows = {row[0]: row for row in pages["index.html"].rows[1:]}
    check(rows.get("id.lst", [None] * 7)[6] == "0", f"empty id.lst: {rows}")
    check(rows.get("MY SIG.LOG", [None] * 7)[3:6] == ["1", T1, T1],
          f"MY SIG.LOG: {rows}")
    check(pages["MY SIG.LOG.html"].lines[-1] == ("L3", "no line end"),
          f"last line: {pages['MY SIG.LOG.html'].lines}")
    tidy_clean(site)


def dry_run_checks(top):
    """A dry run with --html-dir writes no page: its table tells them."""
    work = os.path.join(top, "dry")
    site = os.path.join(work, "site")
    os.makedirs(site)
    r = run_cli(work, ["--dry-run", "--html-dir", "site"],
                open(SAMPLE, "rb").read(), utc(T1))
    check(r.returncode == 0, f"dry run: {r.returncode} {r.stderr!r}")
    check(sorted(os.listdir(work)) == ["site", "van.log"] and
          os.listdir(site) == [], f"dry run wrote {os.listdir(work)}")
    check(b"site/index.html" in r.stdout, f"dry run table: {r.stdout!r}")


def refusal_checks(top):
    """A folder the archive cannot go to is refused before the run."""
    sample = open(SAMPLE, "rb").read()
    for i, where in enumerate(["missing", ".", "./"]):
        work = os.path.join(top, f"refused{i}")
        os.makedirs(work)
        r = run_cli(work, ["--html-dir", where], sample, utc(T1))
        check(r.returncode == 1, f"--html-dir {where}: {r.returncode}")
        check("無効なＰＡＴＨ指定です - " in r.stderr.decode(),
              f"--html-dir {where}: {r.stderr.decode()!r}")
        check(sorted(os.listdir(work)) == ["van.log"],
              f"--html-dir {where}: {os.listdir(work)}")
    # A refused run leaves an earlier today's log as it was.
    for option in ("--html-dir", "--utf8-dir"):
        work = os.path.join(top, "refused" + option)
        os.makedirs(work)
        with open(os.path.join(work, "today.txt"), "wb") as f:
            f.write(b"an earlier call's lines\r\n")
        r = run_cli(work, ["-t", "today.txt", option, "missing"], sample,
                    utc(T1))
        check(r.returncode == 1, f"{option} missing with -t: {r.returncode}")
        check(open(os.path.join(work, "today.txt"), "rb").read() ==
              b"an earlier call's lines\r\n", f"{option}: today's log emptied")
    # A UTF-8 copy of today's log would take the index's name.
    work = os.path.join(top, "refused-today")
    os.makedirs(os.path.join(work, "both"))
    r = run_cli(work, ["-t", "index.html", "--utf8-dir", "both", "--html-dir",
                       "both"], sample, utc(T1))
    check(r.returncode == 1 and "無効なＰＡＴＨ指定です - both" in r.stderr.decode(),
          f"today's log named index.html: {r.returncode} {r.stderr!r}")
    check(os.listdir(os.path.join(work, "both")) == [], "both: written")


def browser_checks(top):
    """Headless Chromium opens the index and a forum page from file://
    and logs nothing on its console."""
    work = os.path.join(top, "w")
    site = os.path.join(work, "site")
    os.makedirs(site)
    r = run_cli(work, ["--flags", "000111", "--html-dir", "site"],
                open(SAMPLE, "rb").read(), utc(T1))
    check(r.returncode == 0, f"sample run: {r.returncode}")
    for name in ("index.html", "BBS.LOG.html"):
        url = "file://" + urllib.parse.quote(os.path.join(site, name))
        b = subprocess.run(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--user-data-dir=" + os.path.join(top, "profile"),
             "--enable-logging=stderr", "--v=0", "--dump-dom", url],
            capture_output=True, text=True, timeout=120)
        console = [l for l in b.stderr.splitlines() if ":CONSOLE" in l]
        check(b.returncode == 0, f"chromium {name}: {b.returncode}")
        check(not console, f"chromium {name}: console {console}")
        check("</html>" in b.stdout and ("<table>" in b.stdout or
                                         'id="L2"' in b.stdout),
              f"chromium {name}: no page in {b.stdout[:200]!r}")


if __name__ == "__main__":
    sys.exit(main())
