// The run-options dialog "EDIT": its template, its set-up from the settings
// and the run-options record (the first opening decides the texts), Edit,
// Quit, Help, the check-box mapping and the 254-byte limits.
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QValidator>
#include <cmath>

#include "engine/core/vars.h"
#include "shell/run_options_dialog.h"
#include "shell/sjis_codec.h"
#include "tests/shell/shell_test_util.h"

namespace orikan::shell {
namespace {

// Follows the run options from a ShellState into the dialog and back out. Constructing a
// RunOptionsDialog fills the controls and state.run_options from the settings; Edit then hands the
// texts to the run_* fields and the flags to the settings, while Quit leaves those alone. The
// dialogs are locals without a parent, driven by QTest clicks and keys instead of exec(), so a
// test reads dialog.result() and the state straight after the click. Controls are found by
// template id, and stored texts are compared as raw bytes.
QByteArray Bytes(const ShortText& t) { return QByteArray(t.data(), t.size()); }

QLineEdit* Edit(const TemplateDialog& d, int id) {
  return d.ControlAs<QLineEdit>(id);
}
QCheckBox* Box(const TemplateDialog& d, int id) {
  return d.ControlAs<QCheckBox>(id);
}
QPushButton* Button(const TemplateDialog& d, int id) {
  return d.ControlAs<QPushButton>(id);
}

// Reads the widgets directly instead of through GetCheckBoxes, so that the two can be checked
// against each other. The bit is the distance from the first box: with 121 as the first, box 124
// gives 1 << 3 = 8.
uint16_t CheckedBoxes(const TemplateDialog& d) {
  uint16_t flags = 0;
  for (int id = kFirstFlagBox; id <= kLastFlagBox; ++id)
    if (Box(d, id)->isChecked()) flags |= 1u << (id - kFirstFlagBox);
  return flags;
}

// The templates with a size of their own (the standard dialogs' are only
// texts), every one the resources hold.
QStringList SizedTemplates() {
  QFile file(":/orikan/dialogs.json");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
  QStringList names;
  for (auto it = all.begin(); it != all.end(); ++it)
    if (it.value().toObject()["width"].toInt() > 0) names << it.key();
  return names;
}

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void TemplateControls_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("111") << 111 << "edit"
                         << "" << QRect(51, 7, 105, 12);
    QTest::newRow("112") << 112 << "edit"
                         << "" << QRect(51, 22, 105, 13);
    QTest::newRow("121") << 121 << "autocheckbox"
                         << "Sequential mode" << QRect(12, 46, 63, 12);
    QTest::newRow("122") << 122 << "autocheckbox"
                         << "Ignore edition No." << QRect(12, 58, 73, 12);
    QTest::newRow("123") << 123 << "autocheckbox"
                         << "Not edition OLT file" << QRect(12, 70, 73, 12);
    QTest::newRow("124") << 124 << "autocheckbox"
                         << "Article" << QRect(114, 46, 31, 12);
    QTest::newRow("125") << 125 << "autocheckbox"
                         << "Mail" << QRect(114, 58, 28, 12);
    QTest::newRow("126") << 126 << "autocheckbox"
                         << "OLT" << QRect(114, 70, 28, 12);
    QTest::newRow("1") << 1 << "defpushbutton"
                       << "&Edit" << QRect(162, 7, 29, 14);
    QTest::newRow("102") << 102 << "pushbutton"
                         << "&Help" << QRect(162, 26, 29, 14);
    QTest::newRow("2") << 2 << "pushbutton"
                       << "&Quit" << QRect(162, 69, 29, 14);
    QTest::newRow("110") << 110 << "groupbox"
                         << "Mode" << QRect(4, 37, 101, 47);
    QTest::newRow("116") << 116 << "groupbox"
                         << "ID listing" << QRect(109, 37, 46, 47);
  }

  void TemplateControls() {
    QFETCH(int, id);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QRect, rect);
    std::optional<DialogTemplate> edit = LoadDialogTemplate("EDIT");
    // QVERIFY leaves the slot on failure, so an empty optional is not dereferenced below.
    QVERIFY(edit);
    QCOMPARE(QRect(edit->x, edit->y, edit->width, edit->height),
             QRect(10, 19, 195, 90));
    const ControlTemplate* c = edit->Control(id);
    QVERIFY(c);
    QCOMPARE(c->kind, kind);
    QCOMPARE(c->text, text);
    QCOMPARE(QRect(c->x, c->y, c->width, c->height), rect);

    // In the dialog: the control sits at its rectangle in pixels (a text
    // control may be taller than its cell, never shorter or moved sideways).
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    QWidget* w = dialog.Control(id);
    QVERIFY(w);
    QRect px = dialog.TemplateRect(*c);
    QCOMPARE(w->geometry().left(), px.left());
    QCOMPARE(w->geometry().width(), px.width());
    QVERIFY(w->geometry().height() >= px.height());
  }

  void TabOrderIsTemplateOrder() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    const int order[] = {111, 112, 121, 122, 123, 124, 125, 126, 1, 102, 2};
    // Stops one short of the end, so the 11 ids give 10 pairs of neighbours. The focus chain also
    // holds widgets that take no focus, so a group box or label between two of these controls
    // would fail the test.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
      QCOMPARE(dialog.Control(order[i])->nextInFocusChain(),
               dialog.Control(order[i + 1]));
    QCOMPARE(dialog.Control(110)->focusPolicy(), Qt::NoFocus);
    QCOMPARE(dialog.Control(116)->focusPolicy(), Qt::NoFocus);
    QVERIFY(Button(dialog, 1)->isDefault());
  }

  void GroupBoxesFrameTheirBoxes() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    // geometry() is relative to the parent widget, so this comparison needs the check boxes to be
    // children of the dialog, side by side with the group box and not inside it.
    for (int id : {121, 122, 123})
      QVERIFY(dialog.Control(110)->geometry().contains(
          dialog.Control(id)->geometry()));
    for (int id : {124, 125, 126})
      QVERIFY(dialog.Control(116)->geometry().contains(
          dialog.Control(id)->geometry()));
  }

  // Every text has the room it needs in its control, at the templates'
  // own sizes: the room the style draws a check box's or button's text in
  // holds the whole text, and so does a label.
  void NothingIsClipped_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : SizedTemplates())
      QTest::newRow(qPrintable(name)) << name;
  }

  void NothingIsClipped() {
    QFETCH(QString, name);
    std::optional<DialogTemplate> tmpl = LoadDialogTemplate(name);
    QVERIFY(tmpl);
    TemplateDialog dialog(*tmpl, nullptr);
    QRect inside(QPoint(0, 0), dialog.size());
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
      if (w->parentWidget() != &dialog) continue;
      QVERIFY2(inside.contains(w->geometry()), qPrintable(w->objectName()));
      const QFontMetrics metrics = w->fontMetrics();
      QStyleOptionButton option;
      option.initFrom(w);
      if (auto* box = qobject_cast<QCheckBox*>(w)) {
        option.text = box->text();
        QRect room =
            w->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, w);
        QVERIFY2(metrics.horizontalAdvance(box->text()) <= room.width(),
                 qPrintable(box->text()));
        QVERIFY2(metrics.height() <= w->height(), qPrintable(box->text()));
      } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        QString text = button->text().remove('&');
        option.text = button->text();
        QRect room = w->style()->subElementRect(QStyle::SE_PushButtonContents,
                                                &option, w);
        QVERIFY2(metrics.horizontalAdvance(text) <= room.width(),
                 qPrintable(text));
      } else if (auto* label = qobject_cast<QLabel*>(w)) {
        QVERIFY2(label->sizeHint().width() <= w->width(),
                 qPrintable(label->text()));
        QVERIFY2(label->sizeHint().height() <= w->height(),
                 qPrintable(label->text()));
      }
    }
  }

  // One conversion for every template: the dialog is the template's size
  // in dialog units of its font (x: the mean width of the 52 Latin letters,
  // rounded, / 4; y: the character height / 8), and every control's
  // rectangle its template's, only a text control grown about its middle
  // when its line is taller than its cell.
  void SizesFollowTheOneConversion_data() {
    QTest::addColumn<QString>("name");
    for (const QString& name : SizedTemplates())
      QTest::newRow(qPrintable(name)) << name;
  }

  void SizesFollowTheOneConversion() {
    QFETCH(QString, name);
    std::optional<DialogTemplate> tmpl = LoadDialogTemplate(name);
    QVERIFY(tmpl);
    TemplateDialog dialog(*tmpl, nullptr);
    QCOMPARE(dialog.font(), DialogFont());
    const QFontMetrics metrics(dialog.font());
    const int letters = metrics.horizontalAdvance(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const double ux = ((letters / 26 + 1) / 2) / 4.0;
    const double uy = metrics.height() / 8.0;
    QCOMPARE(dialog.units().x, ux);
    QCOMPARE(dialog.units().y, uy);
    QCOMPARE(dialog.size(),
             QSize(qRound(tmpl->width * ux), qRound(tmpl->height * uy)));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    for (const ControlTemplate& c : tmpl->controls) {
      if (c.kind == "icon") continue;
      const QWidget* w = nullptr;
      for (QWidget* child : dialog.findChildren<QWidget*>())
        if (child->parentWidget() == &dialog &&
            child->objectName() == QString("control_%1").arg(c.id) &&
            (c.id != -1 || qobject_cast<QLabel*>(child)->text() == c.text))
          w = child;
      QVERIFY2(w, qPrintable(c.text));
      const QRect px(qRound(c.x * ux), qRound(c.y * uy), qRound(c.width * ux),
                     qRound(c.height * uy));
      QCOMPARE(w->geometry().left(), px.left());
      QCOMPARE(w->geometry().width(), px.width());
      if (c.kind == "edit" || c.kind == "groupbox") {
        QCOMPARE(w->geometry(), px);
      } else {
        QVERIFY(w->geometry().height() >= px.height());
        QVERIFY(std::abs(w->geometry().center().y() - px.center().y()) <= 1);
      }
    }
  }

  // The group boxes draw their caption in the frame: the frame's top line
  // runs through the caption's middle, the caption inside the box, and the
  // line is drawn there (not above the caption, at the box's top).
  void GroupCaptionsSitInTheirFrames() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    for (int id : {110, 116}) {
      auto* box = qobject_cast<TemplateGroupBox*>(dialog.Control(id));
      QVERIFY(box);
      const QRect frame = box->FrameRect();
      const QRect caption = box->CaptionRect();
      QVERIFY(box->rect().contains(frame));
      QVERIFY(box->rect().contains(caption));
      QVERIFY(frame.left() < caption.left());
      QVERIFY(caption.right() < frame.right());
      QVERIFY(caption.top() < frame.top());
      QVERIFY(frame.top() < caption.bottom());
      QVERIFY(std::abs(frame.top() - caption.center().y()) <= 1);
      QCOMPARE(
          box->fontMetrics().horizontalAdvance(box->title()) <= caption.width(),
          true);
      // In the picture: the frame's top line right of the caption, and
      // nothing drawn on the box's first row.
      const QImage image = box->grab().toImage();
      const QColor ground =
          image.pixelColor(frame.right() - 4, frame.top() + 4);
      QVERIFY(image.pixelColor(caption.right() + 4, frame.top()) != ground);
      for (int x = 0; x < image.width(); ++x)
        QCOMPARE(image.pixelColor(x, 0), ground);
    }
  }

  // Only "EDIT" has the minimize and maximize boxes its template names;
  // every dialog has a caption, a system menu and a close box, and names
  // its flags whole so the window system adds none.
  void WindowBoxesAreTheTemplates_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("boxes");
    QTest::newRow("EDIT") << "EDIT" << true;
    QTest::newRow("ABOUT") << "ABOUT" << false;
    QTest::newRow("HELP") << "HELP" << false;
  }

  void WindowBoxesAreTheTemplates() {
    QFETCH(QString, name);
    QFETCH(bool, boxes);
    std::optional<DialogTemplate> tmpl = LoadDialogTemplate(name);
    QVERIFY(tmpl);
    QCOMPARE(tmpl->style.contains("minimizebox"), boxes);
    TemplateDialog dialog(*tmpl, nullptr);
    const Qt::WindowFlags f = dialog.windowFlags();
    QVERIFY(f & Qt::CustomizeWindowHint);
    QVERIFY(f & Qt::WindowTitleHint);
    QVERIFY(f & Qt::WindowSystemMenuHint);
    QVERIFY(f & Qt::WindowCloseButtonHint);
    QCOMPARE(bool(f & Qt::WindowMinimizeButtonHint), boxes);
    QCOMPARE(bool(f & Qt::WindowMaximizeButtonHint), boxes);
  }

  // Where a window opens over its owner: centred over it, moved in as far
  // as needed to lie wholly on the screen, frame included; a window larger
  // than the screen keeps its top-left corner on it.
  void PlaceOverTheOwner_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1280, 1024);
    const QMargins none;
    const QMargins frame(4, 28, 4, 4);
    QTest::newRow("centred")
        << QSize(200, 100) << none << QRect(100, 100, 400, 300) << screen
        << QPoint(200, 200);
    QTest::newRow("centred with its frame")
        << QSize(200, 100) << frame << QRect(100, 100, 400, 300) << screen
        << QPoint(196, 184);
    QTest::newRow("owner at the bottom-left corner")
        << QSize(648, 433) << frame << QRect(0, 824, 508, 232) << screen
        << QPoint(0, 1024 - 465);
    QTest::newRow("owner at the top-right corner, screen with a panel")
        << QSize(648, 433) << frame << QRect(1000, 0, 508, 232)
        << QRect(0, 30, 1280, 994) << QPoint(1280 - 656, 30);
    QTest::newRow("screen smaller than the window")
        << QSize(648, 433) << frame << QRect(0, 0, 508, 232)
        << QRect(0, 0, 640, 400) << QPoint(0, 0);
    QTest::newRow("second screen")
        << QSize(200, 100) << none << QRect(1300, 500, 100, 100)
        << QRect(1280, 0, 1024, 768) << QPoint(1280, 500);
  }

  void PlaceOverTheOwner() {
    QFETCH(QSize, size);
    QFETCH(QMargins, frame);
    QFETCH(QRect, owner);
    QFETCH(QRect, available);
    QFETCH(QPoint, expected);
    const QPoint at = PlaceOver(size, frame, owner, available);
    QCOMPARE(at, expected);
    const QRect framed(at, size.grownBy(frame));
    if (framed.width() <= available.width() &&
        framed.height() <= available.height())
      QVERIFY(available.contains(framed));
  }

  // First opening with OutputPath "c:\", no today's log and flags 1 and 4.
  void SetUpFromSettings() {
    ShellState state;
    state.settings.logfile = std::string_view("/logs/van.log");
    state.settings.output_path = std::string_view("c:\\");
    state.settings.check_box = kIgnoreEditionNo | kListMailIds;
    RunOptionsDialog dialog(state, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("/logs/van.log"));
    QCOMPARE(Edit(dialog, 111)->text(), QString("c:\\"));
    QCOMPARE(Edit(dialog, 112)->text(), QString());
    QCOMPARE(int{CheckedBoxes(dialog)}, kIgnoreEditionNo | kListMailIds);
    // The constructor already fills the record in the shared state, before any button is pressed.
    // That is how a later dialog can find the texts of the first opening.
    QCOMPARE(int{state.run_options.flags}, kIgnoreEditionNo | kListMailIds);
    QCOMPARE(Bytes(state.run_options.output_path_text), QByteArray("c:\\"));
  }

  // File names are native bytes (UTF-8 here), shown decoded.
  void CaptionShowsJapaneseLogfile() {
    ShellState state;
    // The é has no Shift-JIS form, so a caption that went through that encoding would lose it.
    state.settings.logfile = std::string_view("/ログ/café.log");
    RunOptionsDialog dialog(state, nullptr);
    QCOMPARE(dialog.windowTitle(), QString("/ログ/café.log"));
  }

  // An empty Logfile gives a caption that shows nothing: not Qt's fallback,
  // the application's name.
  void EmptyLogfileGivesABlankCaption() {
    ShellState state;
    state.settings.logfile.Clear();
    RunOptionsDialog dialog(state, nullptr);
    // windowHandle() is null until the native window exists, so the dialog must be shown before
    // the title is read there.
    dialog.show();
    QVERIFY(dialog.windowTitle().trimmed().isEmpty());
    QVERIFY(dialog.windowHandle());
    QVERIFY(!dialog.windowHandle()->title().contains("orikan"));
  }

  // Quit, new settings values, open again: the texts of the first opening
  // stay (an empty one is filled); the boxes follow the settings.
  void FirstOpeningDecidesTheTexts() {
    ShellState state;
    state.settings.output_path = std::string_view("/first/");
    {
      RunOptionsDialog dialog(state, nullptr);
      dialog.show();
      QTest::mouseClick(Button(dialog, kQuitButton), Qt::LeftButton);
      QCOMPARE(dialog.result(), int{QDialog::Rejected});
    }
    state.settings.output_path = std::string_view("/second/");
    state.settings.today_log = std::string_view("today.log");
    state.settings.check_box = kListOltIds;
    // Only state links the two openings. /first/ was recorded when the first dialog opened,
    // although Quit ended it, so /second/ is passed over; the today's log text was empty then, so
    // today.log fills it now.
    RunOptionsDialog again(state, nullptr);
    QCOMPARE(Edit(again, 111)->text(), QString("/first/"));
    QCOMPARE(Edit(again, 112)->text(), QString("today.log"));
    QCOMPARE(int{CheckedBoxes(again)}, int{kListOltIds});
  }

  void QuitChangesNothingElse() {
    ShellState state;
    state.settings.check_box = kSequentialMode;
    RunOptionsDialog dialog(state, nullptr);
    dialog.show();
    Edit(dialog, 111)->setText("/typed/");
    Box(dialog, 126)->setChecked(true);
    QTest::mouseClick(Button(dialog, kQuitButton), Qt::LeftButton);
    QCOMPARE(dialog.result(), int{QDialog::Rejected});
    // The record keeps the text of the opening, ./ from the default settings, and not what was
    // typed afterwards.
    QCOMPARE(Bytes(state.run_options.output_path_text), QByteArray("./"));
    QCOMPARE(int{state.settings.check_box}, int{kSequentialMode});
    QVERIFY(state.run_output_path.empty());
  }

  // Edit with every box cleared, control 111 emptied and a Japanese today's
  // log: the run gets them, the settings keep their paths and take the
  // flags.
  void EditHandsOptionsToTheRun() {
    ShellState state;
    state.settings.output_path = std::string_view("/keep/");
    // 0x3F sets all six flags, so the boxes start checked and a final 0 proves that Edit clears
    // bits as well as setting them.
    state.settings.check_box = 0x3F;
    RunOptionsDialog dialog(state, nullptr);
    dialog.show();
    for (int id = 121; id <= 126; ++id) Box(dialog, id)->setChecked(false);
    Edit(dialog, 111)->clear();
    Edit(dialog, 112)->setText("今日.log");
    QTest::mouseClick(Button(dialog, kEditButton), Qt::LeftButton);
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    QCOMPARE(int{state.settings.check_box}, 0);
    QCOMPARE(Bytes(CheckBoxDigits(state.settings.check_box)),
             QByteArray("000000"));
    // An emptied control reaches the run as an empty path; /keep/ from the settings is not put in
    // its place.
    QVERIFY(state.run_output_path.empty());
    QCOMPARE(Bytes(state.run_today_log), QByteArray("今日.log"));
    QCOMPARE(Bytes(state.settings.output_path), QByteArray("/keep/"));
    QVERIFY(state.settings.today_log.empty());
  }

  void EnterPressesEdit() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    dialog.show();
    // The key goes to the line edit, not to the button: the dialog receives Return from it and
    // presses its default button.
    QTest::keyClick(Edit(dialog, 111), Qt::Key_Return);
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
  }

  // The edits take 254 native bytes (a 255-byte buffer with its
  // terminator), and a text at the limit reaches the run whole.
  void EditLimitIs254Bytes() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    struct Row {
      const char* what;
      QString text;
      bool acceptable;
    };
    const Row rows[] = {
        {"254 ASCII bytes", QString(254, 'a'), true},
        {"255 ASCII bytes", QString(255, 'a'), false},
        {"84 x 3 UTF-8 bytes + 2", QString(84, QChar(0x3042)) + "aa", true},
        {"85 x 3 UTF-8 bytes", QString(85, QChar(0x3042)), false},
        {"a character outside Shift-JIS",
         QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80"), true},
        {"a lone surrogate: no native form", QString(QChar(0xD800)), false},
        {"empty", QString(), true},
    };
    for (int id : {111, 112}) {
      // The limit counts bytes while a line edit's maximum length counts characters, hence a
      // validator: 85 kana are far below 254 characters but take 85 * 3 = 255 bytes.
      const QValidator* v = Edit(dialog, id)->validator();
      QVERIFY(v);
      for (const Row& row : rows) {
        QString text = row.text;
        int pos = 0;
        QVERIFY2((v->validate(text, pos) == QValidator::Acceptable) ==
                     row.acceptable,
                 row.what);
      }
    }

    dialog.show();
    Edit(dialog, 111)->setText(QString(254, 'p'));
    QTest::mouseClick(Button(dialog, kEditButton), Qt::LeftButton);
    QCOMPARE(state.run_output_path.size(), 254);
  }

  // Help shows the "HELP" dialog over this one; closing it leaves the
  // options dialog open and unchanged.
  void HelpShowsHelpDialogAndStays() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    dialog.show();
    Edit(dialog, 111)->setText("/typed/");
    QString seen;
    // The callback has to be set up before the click, because the click does not return until the
    // modal help dialog is closed, and the callback is what closes it.
    testing::WhenModal(
        [&](QWidget* help) {
          seen = help->objectName();
          auto* d = qobject_cast<QDialog*>(help);
          d->findChild<QPushButton*>("control_1")->click();
        },
        &dialog);
    QTest::mouseClick(Button(dialog, kHelpButton), Qt::LeftButton);
    QCOMPARE(seen, QString("HELP"));
    // Visibility is the telling check: QDialog::Rejected is 0 too, so result() alone could not
    // tell an open dialog from one that was quit.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(Edit(dialog, 111)->text(), QString("/typed/"));
  }

  void CheckBoxMapping() {
    ShellState state;
    state.settings.check_box = 0;
    RunOptionsDialog dialog(state, nullptr);
    Box(dialog, 126)->setChecked(true);
    // Set leaves the boxes of clear bits as they are.
    SetCheckBoxes(dialog, kSequentialMode | kNotEditionOltFile, 121, 126);
    QCOMPARE(int{CheckedBoxes(dialog)},
             kSequentialMode | kNotEditionOltFile | kListOltIds);
    QCOMPARE(int{GetCheckBoxes(dialog, 121, 126)},
             kSequentialMode | kNotEditionOltFile | kListOltIds);
    // A range past 16 ids is cut to 16; ids without a box read as clear.
    SetCheckBoxes(dialog, 0xFFFF, 121, 400);
    QCOMPARE(int{GetCheckBoxes(dialog, 121, 400)}, 0x3F);
    // Bits count from the first id passed, not from box 121: boxes 124 to 126 give 0x07 here and
    // not 0x38.
    QCOMPARE(int{GetCheckBoxes(dialog, 124, 126)}, 0x07);
  }
};

}  // namespace
}  // namespace orikan::shell

// Supplies a main that creates the QApplication, which must exist before the first widget. The
// .moc include has to come after the class, since Q_OBJECT is used in a source file and the
// generated code needs the full definition.
QTEST_MAIN(orikan::shell::DialogTest)
#include "shell_dialog_test.moc"
