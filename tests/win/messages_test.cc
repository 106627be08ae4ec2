// The numbered messages: the fixed table, the beep before each, the composed first line and the
// fatal-message box.
#include "win/messages.h"

#include "tests/win/pomwin_fixture.h"

namespace {

using MessagesTest = PomwinTest;

TEST_F(MessagesTest, EachNumberShowsItsTextUnderTheCaptionOfItsRange) {
  const std::pair<int, const char*> table[] = {
      {1000, " Please select from the list"},
      {1001, " Group name is blank"},
      {1002, " A group with this name already exists"},
      {1003, " Failed to create group"},
      {1004, " Class name is blank"},
      {1005, " A class with this name already exists"},
      {1006, " Failed to create class"},
      {1007, " Failed to create library"},
      {1008, " Please enter the old password"},
      {1009, " Please enter the new password"},
      {1010, " Please verify the new password"},
      {1011, " Old password is incorrect"},
      {1012, " New password does not match verfiy"},
      {1013, " Failed to change password"},
      {1014, " Failed to change library description"},
      {1017, " Group membership limit exceeded"},
      {2000, " Group created okay"},
      {2001, " Class created okay"},
      {2002, " Library created okay"},
      {2003, " Password changed okay"},
      {2004, " Library description changed okay"},
  };
  for (const auto& [number, text] : table) {
    script_.ExpectMessageBox();
    ShowMessage(number);
    ASSERT_EQ(script_.Seen().size(), 2u) << number;
    EXPECT_EQ(script_.Seen()[0].kind, InteractionKind::kBeep);
    EXPECT_EQ(script_.Seen()[0].beep, BeepKind::kExclamation);
    const Interaction& box = script_.Seen()[1];
    EXPECT_EQ(box.text, "MESSAGE NUMBER " + std::to_string(number) + " \n" + text);
    EXPECT_EQ(box.caption, number < 2000 ? "Warning" : "Information");
    EXPECT_EQ(box.icon, MessageBoxIcon::kExclamation);
    EXPECT_EQ(box.buttons, MessageBoxButtons::kOk);
    EXPECT_FALSE(box.owned);
    script_ = InteractionScript();
  }
}

TEST_F(MessagesTest, ANumberOutsideTheTableOnlyBeeps) {
  for (int number : {1500, 1015, 1016, 3000}) {
    ShowMessage(number);
  }
  ASSERT_EQ(script_.Seen().size(), 4u);
  for (const Interaction& seen : script_.Seen()) EXPECT_EQ(seen.kind, InteractionKind::kBeep);
}

TEST_F(MessagesTest, ComposedTextsStartWithTheNumberedLine) {
  EXPECT_EQ(ComposeNumbered(3000, "%sPlease confirm you want to delete\n %s version %s",
                            "FOO.C        ", "  2"),
            "MESSAGE NUMBER 3000 \nPlease confirm you want to delete\n FOO.C         version   2");
  EXPECT_EQ(ComposeNumbered(1015, "%sNo more than %d active versions of a file \n", 3),
            "MESSAGE NUMBER 1015 \nNo more than 3 active versions of a file \n");
  EXPECT_EQ(ComposeNumbered(4000, "%sPlease enter the new description"),
            "MESSAGE NUMBER 4000 \nPlease enter the new description");

  script_.ExpectMessageBox(IDCANCEL).ExpectMessageBox();
  EXPECT_EQ(ShowComposed(theApp->client, "confirm", "Delete Library Member",
                         MessageBoxButtons::kOkCancel, false),
            IDCANCEL);
  ShowComposed(nullptr, "warn", "Warning", MessageBoxButtons::kOk, true);
  ASSERT_EQ(script_.Seen().size(), 3u);
  EXPECT_TRUE(script_.Seen()[0].owned);
  EXPECT_EQ(script_.Seen()[0].icon, MessageBoxIcon::kExclamation);
  EXPECT_EQ(script_.Seen()[1].kind, InteractionKind::kBeep);  // only the warning beeps
}

TEST_F(MessagesTest, FatalMessagesShowUnderFatalError) {
  script_.ExpectMessageBox();
  PomwinFatalMessage(" LIBRARY [12] Insufficent memory ");
  ASSERT_EQ(script_.Seen().size(), 1u);
  EXPECT_EQ(script_.Seen()[0].caption, "Fatal Error");
  EXPECT_EQ(script_.Seen()[0].text, " LIBRARY [12] Insufficent memory ");
  EXPECT_EQ(script_.Seen()[0].icon, MessageBoxIcon::kExclamation);
}

}  // namespace
