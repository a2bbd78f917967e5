// The real window's question with buttons of its own and its list to pick
// from, offscreen: which answer Enter, Escape and each button give.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "window/F_Main.h"
#include "window/WindowSettings.h"

namespace {

std::string text(const QString& qtext) { return qtext.toStdString(); }

// Delivers the key press straight to the target and returns once it has been handled. No release
// follows, so what the dialog does must come from the press alone. sendEvent does not take
// ownership, which is why the event can live on the stack.
void press(QWidget* target, int key) {
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
}

void click(QWidget* dialog, const char* caption) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->text() == caption) button->click();
}

// Acts on the modal dialog once it is up, as the user would.
void whenShown(std::function<void(QWidget*)> act) {
  // The zero timer fires when events are next processed, which here is inside the modal dialog's
  // own loop. So whenShown must be called before the blocking call that opens the dialog. act is
  // captured by copy because whenShown has returned by then.
  QTimer::singleShot(0, [act] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    act(dialog);
  });
}

class QuestionDialog : public ::testing::Test {
 protected:
  // With the Qt reporting means, and none of the user's settings.
  TFMain window{nullptr, WindowSettings::none()};
  // Refers into window, so it must stay declared after it: members are initialised in order.
  ReportingMeans& report = window.workspace().report;
  const std::vector<std::string> buttons = {"Poursuivre", "Retirer", "Annuler"};

  int ask(std::function<void(QWidget*)> act) {
    whenShown(std::move(act));
    // Both indexes name "Annuler", buttons[2], so Enter, Escape and closing all answer 2.
    return report.question("Importation interrompue", "ATTENTION\r\nTexte",
                           buttons, 2, 2);
  }
};

TEST_F(QuestionDialog, ShowsItsButtonsInOrderAndAnswersByThem) {
  std::vector<std::string> shown;
  std::string caption, message;
  const int answer = ask([&](QWidget* dialog) {
    auto* box = qobject_cast<QMessageBox*>(dialog);
    ASSERT_NE(box, nullptr);
    caption = text(box->windowTitle());
    message = text(box->text());
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    for (QAbstractButton* button : box->buttons())
      shown.push_back(text(button->text()));
    // The second button, "Retirer": answers count from 0, hence the 1 expected below.
    box->buttons()[1]->click();
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(caption, "Importation interrompue");
  EXPECT_EQ(message, "ATTENTION\nTexte");
  EXPECT_EQ(shown, buttons);
}

TEST_F(QuestionDialog, EnterTakesTheDefaultAndEscapeItsButton) {
  EXPECT_EQ(ask([](QWidget* dialog) { press(dialog, Qt::Key_Return); }), 2);
  EXPECT_EQ(ask([](QWidget* dialog) { press(dialog, Qt::Key_Escape); }), 2);
  // Closed any other way: the Escape answer.
  EXPECT_EQ(ask([](QWidget* dialog) { dialog->close(); }), 2);
  // "Poursuivre" the default: Enter proceeds, Escape still cancels.
  whenShown([](QWidget* dialog) { press(dialog, Qt::Key_Return); });
  EXPECT_TRUE(report.confirm("Titre", "Texte"));
  whenShown([](QWidget* dialog) { press(dialog, Qt::Key_Escape); });
  EXPECT_FALSE(report.confirm("Titre", "Texte"));
}

TEST_F(QuestionDialog, ListPicksTheSelectedLineOrNothing) {
  // The first and third lines differ only in their path, so the index returned, not the wording,
  // tells which one was picked.
  const std::vector<std::string> lines = {"/a.fdb dossier 1 dans dossier 3",
                                          "/b.fdb dossier 2 dans dossier 3",
                                          "/c.fdb dossier 1 dans dossier 3"};
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    std::optional<std::size_t> chosen;
  };
  const auto list = [](QWidget* dialog) {
    return dialog->findChild<QListWidget*>("ChoiceList");
  };
  // The first case selects nothing itself, so its 0 shows that the list opens with a line already
  // current.
  const Case cases[] = {
      {"Enter: the first line", [](QWidget* d) { press(d, Qt::Key_Return); },
       0},
      {"a line, then OK",
       [&](QWidget* d) {
         list(d)->setCurrentRow(2);
         click(d, "OK");
       },
       2},
      {"Annuler",
       [&](QWidget* d) {
         // A line is selected first, so that the empty answer shows "Annuler" overriding a
         // selection.
         list(d)->setCurrentRow(1);
         click(d, "Annuler");
       },
       std::nullopt},
      {"Escape", [](QWidget* d) { press(d, Qt::Key_Escape); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string caption;
    std::vector<std::string> shown;
    whenShown([&](QWidget* dialog) {
      caption = text(dialog->windowTitle());
      QListWidget* items = list(dialog);
      // Stops this callback before c.act, whose cases use the list without checking it.
      ASSERT_NE(items, nullptr);
      for (int i = 0; i < items->count(); ++i)
        shown.push_back(text(items->item(i)->text()));
      c.act(dialog);
    });
    // choose returns only once the dialog is closed, so the locals captured by reference above are
    // still alive when the callback fills them.
    EXPECT_EQ(report.choose("Retirer une importation", lines), c.chosen);
    EXPECT_EQ(caption, "Retirer une importation");
    EXPECT_EQ(shown, lines);
  }
}

}  // namespace
