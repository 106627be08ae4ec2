// The numbered messages: each fixed one's number and text, the beep before each, the composed first
// line and the fatal-message box.
#include "win/messages.h"

#include <type_traits>

#include "tests/win/pomwin_fixture.h"

namespace {

using MessagesTest = PomwinTest;

// Each row is shown on its own and must leave exactly two records, a beep and then the box. The
// table texts start with a blank because the box puts them after the number line: 1001 becomes
// "MESSAGE NUMBER 1001 \n Group name is blank".
TEST_F(MessagesTest, EachMessageShowsItsNumberAndTextUnderTheCaptionOfItsRange) {
  struct Shown {
    FixedMessage message;
    int number;
    const char* text;
  };
  const Shown table[] = {
      {message::kSelectFromList, 1000, " Please select from the list"},
      {message::kGroupNameBlank, 1001, " Group name is blank"},
      {message::kGroupExists, 1002, " A group with this name already exists"},
      {message::kGroupNotCreated, 1003, " Failed to create group"},
      {message::kClassNameBlank, 1004, " Class name is blank"},
      {message::kClassExists, 1005, " A class with this name already exists"},
      {message::kClassNotCreated, 1006, " Failed to create class"},
      {message::kLibraryNotCreated, 1007, " Failed to create library"},
      {message::kOldPasswordMissing, 1008, " Please enter the old password"},
      {message::kNewPasswordMissing, 1009, " Please enter the new password"},
      {message::kVerifyMissing, 1010, " Please verify the new password"},
      {message::kOldPasswordWrong, 1011, " Old password is incorrect"},
      {message::kVerifyDiffers, 1012, " New password does not match verfiy"},
      {message::kPasswordNotChanged, 1013, " Failed to change password"},
      {message::kDescriptionNotChanged, 1014, " Failed to change library description"},
      {message::kOpenedReadOnly, 1020,
       " The library is read-only: it can be viewed and extracted only"},
      {message::kReadOnlyNothingChanged, 1021, " The library is read-only: nothing was changed"},
      {message::kGroupCreated, 2000, " Group created okay"},
      {message::kClassCreated, 2001, " Class created okay"},
      {message::kLibraryCreated, 2002, " Library created okay"},
      {message::kPasswordChanged, 2003, " Password changed okay"},
      {message::kDescriptionChanged, 2004, " Library description changed okay"},
  };
  for (const auto& [shown, number, text] : table) {
    script_.ExpectMessageBox();
    ShowMessage(shown);
    // An ASSERT, because the lines below index entries 0 and 1 and a shorter record would be read
    // past its end.
    ASSERT_EQ(script_.Seen().size(), 2u) << number;
    EXPECT_EQ(script_.Seen()[0].kind, InteractionKind::kBeep);
    EXPECT_EQ(script_.Seen()[0].beep, BeepKind::kExclamation);
    const Interaction& box = script_.Seen()[1];
    EXPECT_EQ(box.text, "MESSAGE NUMBER " + std::to_string(number) + " \n" + text);
    // The caption follows the number alone: 1021 is still a "Warning" and 2000 is the first
    // "Information". Icon and buttons are the same on both sides of that limit.
    EXPECT_EQ(box.caption, number < 2000 ? "Warning" : "Information");
    EXPECT_EQ(box.icon, MessageBoxIcon::kExclamation);
    EXPECT_EQ(box.buttons, MessageBoxButtons::kOk);
    EXPECT_FALSE(box.owned);
    // A fresh script empties the record. Without it the second row would find four entries and
    // fail the size check.
    script_ = InteractionScript();
  }
}

// The composed messages (1015, 1016, the confirmations) are never shown as they stand: they need
// what they are about.
static_assert(!std::is_invocable_v<decltype(ShowMessage), ComposedMessage>);

// Arguments go into the text as given, padding included. The 13-character "FOO.C        " keeps
// its eight blanks and the text adds one more before "version", which is why nine blanks stand
// there in the expected string.
TEST_F(MessagesTest, ComposedTextsStartWithTheNumberedLine) {
  EXPECT_EQ(ComposeNumbered(message::kConfirmDeleteVersion, "FOO.C        ", "  2"),
            "MESSAGE NUMBER 3000 \nPlease confirm you want to delete\n FOO.C         version   2");
  EXPECT_EQ(ComposeNumbered(message::kTooManyVersions, 3),
            "MESSAGE NUMBER 1015 \nNo more than 3 active versions of a file \nare allowed in the "
            "library. \nDelete an old version and try again.");
  EXPECT_EQ(ComposeNumbered(message::kEnterDescription),
            "MESSAGE NUMBER 4000 \nPlease enter the new description");

  // Both answers are queued before the first call and are used in call order: IDCANCEL goes to the
  // confirmation, which must return it, and the default goes to the warning, whose result is not
  // looked at.
  script_.ExpectMessageBox(IDCANCEL).ExpectMessageBox();
  EXPECT_EQ(ShowComposed(theApp->client, "confirm", "Delete Library Member",
                         MessageBoxButtons::kOkCancel, false),
            IDCANCEL);
  ShowComposed(nullptr, "warn", "Warning", MessageBoxButtons::kOk, true);
  // Three records for two boxes: the owned confirmation, then a beep and its warning. The last
  // argument of ShowComposed decides whether the beep comes first.
  ASSERT_EQ(script_.Seen().size(), 3u);
  EXPECT_TRUE(script_.Seen()[0].owned);
  EXPECT_EQ(script_.Seen()[0].icon, MessageBoxIcon::kExclamation);
  EXPECT_EQ(script_.Seen()[1].kind, InteractionKind::kBeep);  // only the warning beeps
}

// One record means that this box comes without a beep. The text must pass through unchanged, with
// its outer blanks and no number line in front.
TEST_F(MessagesTest, FatalMessagesShowUnderFatalError) {
  script_.ExpectMessageBox();
  PomwinFatalMessage(" LIBRARY [12] Insufficent memory ");
  ASSERT_EQ(script_.Seen().size(), 1u);
  EXPECT_EQ(script_.Seen()[0].caption, "Fatal Error");
  EXPECT_EQ(script_.Seen()[0].text, " LIBRARY [12] Insufficent memory ");
  EXPECT_EQ(script_.Seen()[0].icon, MessageBoxIcon::kExclamation);
}

}  // namespace
