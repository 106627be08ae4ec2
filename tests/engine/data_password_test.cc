// The library description and password: stored form, the password rule, changes in place, and
// adding data items.
#include <string>

#include "engine/base/fixed_field.h"
#include "engine/password.h"
#include "tests/engine/engine_fixture.h"

namespace enginetest {
namespace {

class DataPasswordTest : public EngineTest {
 protected:
  // Gives null when no active item has the name, and the tests dereference the result at once, so
  // call it only for items known to exist. The item lives in the library's arena: after
  // library.reset() the pointer dangles and the item must be looked up again.
  static LIBDATA* Item(LIBRARY& library, const char* name) {
    return Lookup<LIBDATA>(library, name, kTypeData);
  }
};

TEST_F(DataPasswordTest, LibraryWithoutPasswordNeedsNone) {
  auto library = CreateAndOpen();
  // With a null password the value is not empty but 13 blanks, and StoredPassword has to reduce
  // that to an empty string for the checks below to give kNotNeeded.
  EXPECT_EQ(std::string(Item(*library, "DATE")->value), std::string(13, ' '));
  EXPECT_EQ(StoredPassword(*library), "");
  for (TypedPassword how : {TypedPassword::kAsGiven, TypedPassword::kTrimTrailingBlanks}) {
    EXPECT_EQ(CheckPassword(*library, nullptr, how), PasswordVerdict::kNotNeeded);
    EXPECT_EQ(CheckPassword(*library, "anything", how), PasswordVerdict::kNotNeeded);
  }
}

TEST_F(DataPasswordTest, PasswordIsComparedExactlyAfterTheFrontEndsOwnTrimming) {
  auto library = CreateAndOpen("TEST.LIB", nullptr, "Secret");
  EXPECT_EQ(std::string(Item(*library, "DATE")->value), "Secret" + std::string(7, ' '));
  EXPECT_EQ(StoredPassword(*library), "Secret");
  struct Case {
    const char* typed;
    TypedPassword how;
    PasswordVerdict verdict;
  };
  // A null password is kMissing while an empty one is kRefused, so callers can tell "none given"
  // from "wrong". Trimming touches only the end of the typed text: "Secret  " becomes "Secret" and
  // passes, " Secret" keeps its leading blank and fails, and "   " shrinks to "" and still fails.
  for (const Case& c : {
           Case{"Secret", TypedPassword::kAsGiven, PasswordVerdict::kAccepted},
           Case{"secret", TypedPassword::kAsGiven, PasswordVerdict::kRefused},
           Case{"SECRET", TypedPassword::kTrimTrailingBlanks, PasswordVerdict::kRefused},
           Case{"Secret ", TypedPassword::kAsGiven, PasswordVerdict::kRefused},
           Case{"Secret  ", TypedPassword::kTrimTrailingBlanks, PasswordVerdict::kAccepted},
           Case{" Secret", TypedPassword::kTrimTrailingBlanks, PasswordVerdict::kRefused},
           Case{"Secre", TypedPassword::kAsGiven, PasswordVerdict::kRefused},
           Case{"", TypedPassword::kAsGiven, PasswordVerdict::kRefused},
           Case{"", TypedPassword::kTrimTrailingBlanks, PasswordVerdict::kRefused},
           Case{"   ", TypedPassword::kTrimTrailingBlanks, PasswordVerdict::kRefused},
           Case{nullptr, TypedPassword::kAsGiven, PasswordVerdict::kMissing},
       }) {
    EXPECT_EQ(CheckPassword(*library, c.typed, c.how), c.verdict)
        << "'" << (c.typed ? c.typed : "(none)") << "'";
  }
}

TEST_F(DataPasswordTest, LibraryWithoutDateItemHasNoPassword) {
  ASSERT_EQ(LIBRARY::Create("TEST.LIB", nullptr, "secret"), Result::kOk);
  std::string bytes = ReadFile("TEST.LIB");
  // DATE's record starts at 130 and its name follows the 12-byte entry header, so the name is at
  // 142. The new name has the same length, which keeps every later offset valid, and the record's
  // checksum covers only the value, so it still matches.
  bytes.replace(130 + 12, 4, "DATA");  // the item is there under another name
  WriteFile("TEST.LIB", bytes);
  auto library = Open();
  EXPECT_EQ(StoredPassword(*library), "");
  EXPECT_EQ(CheckPassword(*library, nullptr, TypedPassword::kAsGiven), PasswordVerdict::kNotNeeded);
}

TEST_F(DataPasswordTest, ChangesRewriteTheItemsInPlace) {
  auto library = CreateAndOpen("TEST.LIB", "Old", "secret");
  LIBDATA* password = Item(*library, "DATE");
  ASSERT_EQ(library->SetDataValue(password, "newpw"), Result::kOk);
  LIBDATA* description = Item(*library, "DESCRIPTION");
  ASSERT_EQ(library->SetDataValue(description, "New"), Result::kOk);

  std::string bytes = ReadFile("TEST.LIB");
  ASSERT_EQ(bytes.size(), 165u);
  // DataItemRecord computes the checksum from the new value, so this also proves that the checksum
  // was rewritten along with the padded text. The comparison starts at 73 to leave out the header,
  // whose times are not known here.
  EXPECT_EQ(bytes.substr(73), DataItemRecord(73, "DESCRIPTION", "New" + std::string(25, ' ')) +
                                  DataItemRecord(130, "DATE", "newpw" + std::string(8, ' ')));
  // Closing first makes the next checks read the password from disk instead of from the entry in
  // memory.
  library.reset();
  auto reopened = Open();
  EXPECT_EQ(CheckPassword(*reopened, "newpw", TypedPassword::kAsGiven), PasswordVerdict::kAccepted);
  EXPECT_EQ(CheckPassword(*reopened, "secret", TypedPassword::kAsGiven), PasswordVerdict::kRefused);

  // A value longer than the item is cut to its length: the item never grows.
  LIBDATA* item = Item(*reopened, "DESCRIPTION");
  ASSERT_EQ(reopened->SetDataValue(item, "a description that is far too long for the item"), Result::kOk);
  EXPECT_EQ(ReadFile("TEST.LIB").size(), 165u);
  // The item holds 28 characters, so the cut falls inside the word "too".
  EXPECT_EQ(std::string(item->value), "a description that is far to");
}

TEST_F(DataPasswordTest, AddDataAppendsANewItemAndRefusesAnExistingName) {
  auto library = CreateAndOpen();
  std::string before = ReadFile("TEST.LIB");
  // The lower-case name is folded before the lookup, so "date" collides with the DATE item every
  // new library has. The refusal must leave the file untouched, which the comparison with before
  // confirms.
  EXPECT_EQ(library->AddData(Text("date"), "x"), Result::kExists);
  EXPECT_EQ(library->LastStatus(), Result::kOk);  // the lookup found it
  EXPECT_EQ(ReadFile("TEST.LIB"), before);

  ASSERT_EQ(library->AddData(Text("note"), "Kept for later"), Result::kOk);
  std::string bytes = ReadFile("TEST.LIB");
  // An added item keeps its value at its own length, without blank padding: 12 + 5 + 15 + 4 = 36
  // bytes, appended where the new library ended.
  EXPECT_EQ(bytes.substr(165), DataItemRecord(165, "NOTE", "Kept for later"));
  // Offset 20 holds the active entry count: the two items of a new library plus NOTE.
  EXPECT_EQ(S32At(bytes, 20), 3);
  library.reset();
  auto reopened = Open();
  EXPECT_STREQ(Item(*reopened, "NOTE")->value, "Kept for later");
}

}  // namespace
}  // namespace enginetest
