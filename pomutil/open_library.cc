/*
 * Turns a path into an open LIBRARY, or into a message on standard error and a null pointer, so a
 * caller that gets null has nothing left to report. OpenInMode checks the file and opens it;
 * OpenLoaded goes on to check that it loaded and then compares the password, which is stored in
 * the library itself. The remaining helpers look up versions and prepare names, counts and fields
 * as text.
 */
#include "pomutil/open_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/base/fixed_field.h"
#include "engine/password.h"
#include "platform/dos/console.h"
#include "platform/text/blanks.h"

// Only the file name goes through Shown here; text is printed as it comes, so a caller that puts a
// name into it applies Shown first, as FindVersion does.
void Complain(const std::string& file, const std::string& text) {
  std::fprintf(stderr, "pomutil: %s: %s\n", Shown(file).c_str(), text.c_str());
}

// An empty value still counts as given: it hides the variable, and an empty variable keeps
// PasswordAccepted from prompting.
std::optional<std::string> GivenPassword(const PasswordOption& option) {
  if (option.given) return option.given;
  if (const char* variable = std::getenv("POMREL_PASSWORD")) return std::string(variable);
  return std::nullopt;
}

bool PasswordAccepted(const std::string& path, const std::string& stored,
                      const PasswordOption& option) {
  if (stored.empty()) return true;
  std::optional<std::string> given = GivenPassword(option);
  if (!given && dos::InputIsTerminal()) {
    given = dos::ReadSecretLine(("Password for " + path + ": ").c_str());
  }
  if (!given) {
    Complain(path, "the library has a password: give it with --password or POMREL_PASSWORD");
    return false;
  }
  if (*given != stored) {
    Complain(path, "wrong password");
    return false;
  }
  return true;
}

LibraryOptions OptionsFromEnvironment() {
  return LibraryOptionsFrom(std::getenv("POMREL_SYNC"), std::getenv("POMREL_LOCK_WAIT_MS"),
                            std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

namespace {

// ": REASON" when the system refuses to open path for reading (permissions, mostly); "" when it
// opens.
std::string ReasonOpenFails(const std::string& path) {
  // The failed Result holds no system reason, so a plain open is tried for its errno.
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (probe == nullptr) return std::string(": ") + std::strerror(errno);
  std::fclose(probe);
  return "";
}

std::unique_ptr<LIBRARY> OpenInMode(const std::string& path, const char* mode, bool load) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    Complain(path, "no such file");
    return nullptr;
  }
  // Links are followed, so a link to a library passes. A pipe is turned away before any open,
  // which could wait for a writer.
  if (!std::filesystem::is_regular_file(path, error)) {
    Complain(path, "not a regular file");
    return nullptr;
  }
  std::unique_ptr<LIBRARY> library;
  LibraryOptions options = OptionsFromEnvironment();
  Result opened = load ? LIBRARY::Open(path.c_str(), mode, library, options)
                       : LIBRARY::OpenUnloaded(path.c_str(), mode, library, options);
  if (opened != Result::kOk) {
    Complain(path, "cannot be read" + ReasonOpenFails(path));
    return nullptr;
  }
  return library;
}

std::unique_ptr<LIBRARY> OpenLoaded(const std::string& path, const PasswordOption& option,
                                    const char* mode) {
  std::unique_ptr<LIBRARY> library = OpenInMode(path, mode, true);
  if (library == nullptr) return nullptr;
  // An open can succeed on a file that did not load, so this is asked separately; a recovery text,
  // where there is one, takes the place of the damage message.
  if (!library->IsLoaded()) {
    std::string recovery = library->RecoveryText(library->NotLoadedStatus(), path);
    if (!recovery.empty()) {
      Complain(path, recovery);
      return nullptr;
    }
    Complain(path, "not a library, or damaged (pomutil verify names the damage)");
    return nullptr;
  }
  if (!PasswordAccepted(path, StoredPassword(*library), option)) return nullptr;
  return library;
}

}  // namespace

std::unique_ptr<LIBRARY> OpenUnloaded(const std::string& path) {
  return OpenInMode(path, "rb", false);
}

std::unique_ptr<LIBRARY> OpenLibrary(const std::string& path, const PasswordOption& option) {
  return OpenLoaded(path, option, "rb");
}

std::unique_ptr<LIBRARY> OpenLibraryToChange(const std::string& path,
                                             const PasswordOption& option) {
  std::unique_ptr<LIBRARY> library = OpenLoaded(path, option, "r+b");
  // An open in "r+b" can still give a read-only library, so success alone does not show that it
  // can be written.
  if (library != nullptr && library->IsReadOnly()) {
    Complain(path, "cannot be written");
    return nullptr;
  }
  return library;
}

std::string WhyNotChanged(Result status) {
  switch (status) {
    case Result::kInUse:
      return "in use by another program";
    case Result::kNeedsRecovery:
      return "a change stopped halfway; a program that may write it mends it";
    case Result::kNoLibrary:
      return "not a library any more";
    default:
      return "cannot be written (is the disk full?)";
  }
}

LIBFILE* FindVersion(LIBRARY& library, const std::string& path, const std::string& member,
                     s32 number) {
  std::string number_text = std::to_string(number);
  LIBFILE* version = nullptr;
  if (library.Find(std::string_view(member), number == 0 ? nullptr : number_text.c_str(), kTypeFile,
                   &version) == Result::kOk) {
    return version;
  }
  // Folding works in place, so it is done on a copy; the message then names the member in upper
  // case however it was typed.
  std::string name = member;
  FoldToUpper(name.data());
  name = Shown(name);
  Complain(path, number == 0 ? "no member " + name : "no version " + number_text + " of " + name);
  return nullptr;
}

std::string FieldText(const char* field, std::size_t size) {
  std::string text(field, strnlen(field, size));
  return TrimTrailingBlanks(text);
}

std::string Plural(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string CQuoted(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up, as in UTF-8, pass unchanged; as a signed char they would
  // be negative and fall below 0x20.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char octal[8];
      // Three digits each time, so a digit that follows is not read as part of the escape: a
      // newline and then 1 give \0121.
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Shown(const std::string& text) {
  bool printable =
      std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c != 0x7f; });
  return printable ? text : CQuoted(text);
}
