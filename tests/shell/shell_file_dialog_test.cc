// The file dialog of File Open under a Japanese locale: Qt's own texts in
// Japanese around the program's caption and buttons, before and after a
// change of folder, and columns wide enough for what they show.
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include "shell/main_window.h"
#include "shell/translations.h"
#include "tests/shell/shell_test_util.h"

namespace orikan::shell {
namespace {

using testing::WhenModal;
using testing::WriteAll;

// The texts a person reads in the dialog: labels, buttons, the items of
// the combo boxes other than the folder path, and the column headers.
QStringList VisibleTexts(QFileDialog* dialog) {
  QStringList texts;
  for (auto* label : dialog->findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  for (auto* button : dialog->findChildren<QPushButton*>())
    if (button->isVisible()) texts << button->text();
  for (auto* combo : dialog->findChildren<QComboBox*>()) {
    if (!combo->isVisible() || combo->objectName() == "lookInCombo") continue;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  }
  for (auto* view : dialog->findChildren<QTreeView*>()) {
    if (!view->isVisible()) continue;
    for (int c = 0; c < view->model()->columnCount(); ++c)
      if (!view->header()->isSectionHidden(c))
        texts << view->model()->headerData(c, Qt::Horizontal).toString();
  }
  return texts;
}

// An English word: two ASCII letters or more, once the file patterns
// ("*.log", "(*)") are taken out.
bool HasEnglish(QString text) {
  text.remove(QRegularExpression(R"(\*(\.\w+)?)"));
  return text.contains(QRegularExpression("[A-Za-z]{2,}"));
}

QTreeView* DetailView(QFileDialog* dialog) {
  return dialog->findChild<QTreeView*>("treeView");
}

// Wait until the listing of `folder` holds `rows` rows.
bool Listed(QFileDialog* dialog, const QString& folder, int rows) {
  auto* model = dialog->findChild<QFileSystemModel*>();
  return QTest::qWaitFor(
      [&] { return model->rowCount(model->index(folder)) >= rows; }, 10000);
}

class FileDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir xdg_;
  testing::TempHome home_;

 private slots:
  void initTestCase() {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg_.path()));
    // The locale comes from the environment (LANG=ja_JP.UTF-8), as in
    // the program; Qt's translation for it must be there.
    QCOMPARE(QLocale().language(), QLocale::Japanese);
    QVERIFY(InstallQtTranslation(QLocale()));
  }

  void JapaneseThroughout() {
    const QString dir = home_.dir.path();
    QVERIFY(QDir().mkpath(dir + "/sub/inner"));
    WriteAll(home_.Path("van.log"), QByteArray(766, 'x'));
    WriteAll(home_.Path("sub/b.log"), QByteArray(123456, 'y'));
    WriteAll(home_.Path("sub/c.log"), QByteArray(98765432, 'z'));
    testing::Recorder recorder;
    ShellState state;
    MainWindow w(state, home_.Paths(), recorder.Hooks());
    state.settings.logfile =
        std::string_view(QFile::encodeName(dir + "/van.log"));
    QStringList first, after_folder, after_typing;
    QString accept_after_typing, accept_after_selecting;
    QStringList cut;
    QSize size;
    WhenModal([&](QWidget* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      // A failed check leaves this inner part; the dialog closes anyway.
      [&] {
        QVERIFY(Listed(dialog, dir, 3));
        first = VisibleTexts(dialog);
        size = dialog->size();
        // Into another folder, as a double click on it does.
        dialog->setDirectory(dir + "/sub");
        QVERIFY(Listed(dialog, dir + "/sub", 3));
        QTest::qWait(50);  // the columns follow the listing
        after_folder = VisibleTexts(dialog);
        // Every column but the name holds its widest text.
        QTreeView* view = DetailView(dialog);
        QVERIFY(view && view->isVisible());
        QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        // A cell's text has the style's margin either side.
        const int margins =
            2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin,
                                            nullptr, view) +
                 1);
        QHeaderView* header = view->header();
        for (int c = 1; c < model->columnCount(); ++c) {
          if (header->sectionSizeHint(c) > header->sectionSize(c))
            cut << model->headerData(c, Qt::Horizontal).toString();
          for (int r = 0; r < model->rowCount(root); ++r) {
            const QString text = model->index(r, c, root).data().toString();
            if (view->fontMetrics().horizontalAdvance(text) + margins >
                header->sectionSize(c))
              cut << text;
          }
        }
        // A folder typed or selected: the button keeps its text.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText("inner");
        QApplication::processEvents();
        QPushButton* accept = nullptr;
        for (auto* b : dialog->findChildren<QPushButton*>())
          if (b->isVisible() && b->isDefault()) accept = b;
        QVERIFY(accept);
        accept_after_typing = accept->text();
        after_typing = VisibleTexts(dialog);
        const QModelIndex inner =
            dialog->findChild<QFileSystemModel*>()->index(dir + "/sub/inner");
        view->setCurrentIndex(view->model()->index(inner.row(), 0, root));
        QApplication::processEvents();
        accept_after_selecting = accept->text();
      }();
      dialog->reject();
    });
    w.Command(kFileOpen);
    QVERIFY(!first.isEmpty());
    for (const QStringList* texts : {&first, &after_folder, &after_typing})
      for (const QString& text : *texts)
        QVERIFY2(!HasEnglish(text), qPrintable(texts->join(" | ")));
    QVERIFY(first.contains("了解"));
    QVERIFY(first.contains("取消"));
    QCOMPARE(accept_after_typing, QString("了解"));
    QCOMPARE(accept_after_selecting, QString("了解"));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(" | ")));
    QVERIFY(size.width() >= 760);
  }
};

}  // namespace
}  // namespace orikan::shell

QTEST_MAIN(orikan::shell::FileDialogTest)
#include "shell_file_dialog_test.moc"
