// The run-options dialog "EDIT": its template, its set-up from the settings
// and the run-options record (the first opening decides the texts), Edit,
// Quit, Help, the check-box mapping and the 254-byte limits.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QValidator>

#include "engine/core/vars.h"
#include "shell/run_options_dialog.h"
#include "shell/sjis_codec.h"
#include "tests/shell/shell_test_util.h"

namespace orikan::shell {
namespace {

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

uint16_t CheckedBoxes(const TemplateDialog& d) {
  uint16_t flags = 0;
  for (int id = kFirstFlagBox; id <= kLastFlagBox; ++id)
    if (Box(d, id)->isChecked()) flags |= 1u << (id - kFirstFlagBox);
  return flags;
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
    for (int id : {121, 122, 123})
      QVERIFY(dialog.Control(110)->geometry().contains(
          dialog.Control(id)->geometry()));
    for (int id : {124, 125, 126})
      QVERIFY(dialog.Control(116)->geometry().contains(
          dialog.Control(id)->geometry()));
  }

  // Every text has the room it needs in its control and the dialog.
  void NothingIsClipped_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"EDIT", "ABOUT", "HELP"})
      QTest::newRow(name) << name;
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
      if (qobject_cast<QCheckBox*>(w) || qobject_cast<QLabel*>(w))
        QVERIFY2(w->sizeHint().width() <= w->width(),
                 qPrintable(w->objectName()));
      if (auto* b = qobject_cast<QPushButton*>(w)) {
        QString text = b->text().remove('&');
        QVERIFY(b->fontMetrics().horizontalAdvance(text) < b->width());
      }
    }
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
    QCOMPARE(int{state.run_options.flags}, kIgnoreEditionNo | kListMailIds);
    QCOMPARE(Bytes(state.run_options.output_path_text), QByteArray("c:\\"));
  }

  // File names are native bytes (UTF-8 here), shown decoded.
  void CaptionShowsJapaneseLogfile() {
    ShellState state;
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
    QVERIFY(state.run_output_path.empty());
    QCOMPARE(Bytes(state.run_today_log), QByteArray("今日.log"));
    QCOMPARE(Bytes(state.settings.output_path), QByteArray("/keep/"));
    QVERIFY(state.settings.today_log.empty());
  }

  void EnterPressesEdit() {
    ShellState state;
    RunOptionsDialog dialog(state, nullptr);
    dialog.show();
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
    testing::WhenModal(
        [&](QWidget* help) {
          seen = help->objectName();
          auto* d = qobject_cast<QDialog*>(help);
          d->findChild<QPushButton*>("control_1")->click();
        },
        &dialog);
    QTest::mouseClick(Button(dialog, kHelpButton), Qt::LeftButton);
    QCOMPARE(seen, QString("HELP"));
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
    QCOMPARE(int{GetCheckBoxes(dialog, 124, 126)}, 0x07);
  }
};

}  // namespace
}  // namespace orikan::shell

QTEST_MAIN(orikan::shell::DialogTest)
#include "shell_dialog_test.moc"
