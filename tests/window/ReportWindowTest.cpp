// The report windows the Qt reporting means shows: the text kept whole by
// "Copier" (the clipboard) and "Enregistrer…" (a UTF-8 file, written whole
// or not at all).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "window/F_Main.h"
#include "window/ReportWindow.h"
#include "window/WindowSettings.h"

namespace {

std::string text(const QString& qtext) { return qtext.toStdString(); }

std::string contentOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Acts in the top-level widget of type T once it is up, as the user would.
template <typename T>
void whenShown(std::function<void(T*)> act) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* widget = qobject_cast<T*>(top);
      if (!widget || !widget->isVisible()) continue;
      poll->stop();
      poll->deleteLater();
      act(widget);
      return;
    }
  });
  poll->start(20);
}

class ReportWindows : public ::testing::Test {
 protected:
  TFMain window{nullptr, WindowSettings::none()};  // the Qt means
  const std::vector<std::string> lines = {
      "Rapport d'importation", "INDIVIDU : 6 lignes copiées",
      "Durée : 1 s, élevée\r\nsur deux lignes"};
  const std::string shown =
      "Rapport d'importation\nINDIVIDU : 6 lignes copiées\nDurée : 1 s, "
      "élevée\nsur deux lignes";

  // The window the last showReport opened.
  ReportWindow* shownReport() {
    window.workspace().report.showReport("Rapport d'importation", lines);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* report = qobject_cast<ReportWindow*>(top);
          report && report->isVisible())
        return report;
    ADD_FAILURE() << "no report window";
    return nullptr;
  }
};

TEST_F(ReportWindows, CopierPutsTheWholeTextOnTheClipboard) {
  ReportWindow* report = shownReport();
  ASSERT_NE(report, nullptr);
  EXPECT_FALSE(report->isModal());
  EXPECT_EQ(text(report->windowTitle()), "Rapport d'importation");
  EXPECT_EQ(text(report->copyButton()->text()), "Copier");
  EXPECT_EQ(text(report->saveButton()->text()), "Enregistrer…");
  QApplication::clipboard()->clear();
  report->copyButton()->click();
  EXPECT_EQ(text(QApplication::clipboard()->text()), shown);
  report->close();
}

TEST_F(ReportWindows, EnregistrerWritesTheTextAsUtf8) {
  testsupport::TempDir dir;
  const std::string path = dir.file("rapport.txt");
  ReportWindow* report = shownReport();
  ASSERT_NE(report, nullptr);
  QString offered;
  whenShown<QFileDialog>([&](QFileDialog* dialog) {
    offered = dialog->selectedFiles().value(0);
    // Types the path into the dialog's own field.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  report->saveButton()->click();
  EXPECT_TRUE(offered.endsWith(QStringLiteral("/Rapport d'importation.txt")))
      << text(offered);
  EXPECT_EQ(contentOf(path), shown + "\n");
  report->close();
}

// A file that cannot be written is told; the name offered is one a file
// can bear.
TEST(ReportFile, AFailureSaysWhyAndTheNameOfferedIsAFileName) {
  testsupport::TempDir dir;
  EXPECT_FALSE(ReportWindow::writeTextFile(
                   QString::fromStdString(dir.file("absent/rapport.txt")),
                   QStringLiteral("texte"))
                   .isEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
  const std::string kept = dir.file("garde.txt");
  EXPECT_TRUE(ReportWindow::writeTextFile(QString::fromStdString(kept),
                                          QStringLiteral("é"))
                  .isEmpty());
  EXPECT_EQ(contentOf(kept), "\xC3\xA9\n");
  EXPECT_EQ(text(ReportWindow::suggestedFileName(
                QStringLiteral("Vérification : a/b"))),
            "Vérification a b.txt");
}

}  // namespace
