// The real question box: No is its default, and Escape answers No as well.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/dialogs.h"
#include "app_fixture.h"

namespace kelvo::app::test {
namespace {

TEST(QtDialogsTest, QuestionAnswersNoToEscapeAndEnterAndYesOnlyToYes) {
  EnsureApplication();
  struct Case {
    const char* what;
    std::function<void(QMessageBox&)> user;
    bool answer;
  };
  const Case cases[] = {
      {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
      {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
      {"Yes clicked", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool answered = false;
    // The user acts once the box is up; a box that ignores the key is
    // closed with its close button after a while, so that the test ends.
    QTimer::singleShot(50, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      c.user(*box);
      QTimer::singleShot(200, [&answered] {
        if (auto* still = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          answered = false;
          still->done(QMessageBox::Abort);
        } else {
          answered = true;
        }
      });
    });
    QtDialogs dialogs;
    const bool yes = dialogs.AskYesNo(nullptr, QStringLiteral("Clear all logged data?"), QStringLiteral("Kelvo"));
    QTest::qWait(250);
    EXPECT_TRUE(answered) << "the box stayed open";
    EXPECT_EQ(yes, c.answer);
  }
}

}  // namespace
}  // namespace kelvo::app::test
