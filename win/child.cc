/*
 * Builds, paints and closes the library windows. A table row for each kind gives the title, menu,
 * icon, list width and number of header lines, and the constructor turns these into the window's
 * size. The windows are linked as a tree through raw pointers: an owner points to its first
 * dependent, and each dependent to the next. Closing runs through CleanupWindow, which deals with
 * the dependents first, then unlinks the window and clears the pointers that the application and
 * the client hold to it.
 */
#include "win/child.h"

#include <algorithm>

#include "win/app.h"
#include "win/client.h"
#include "win/resource_ids.h"

namespace {
constexpr int kMargin = 20;
constexpr int kDefaultLineHeight = 20;
constexpr int kListRows = 15;

// A font height of zero or less would lay the header lines over each other, so the fallback is
// used instead.
int OrDefault(int value, int fallback) { return value > 0 ? value : fallback; }
}  // namespace

const WindowKindInfo& KindInfo(s16 kind) {
  // The last two numbers are the list's width in characters and the count of header lines. The
  // count must match what HeaderLines returns for the kind, because the constructor places the
  // list below that many lines.
  static const WindowKindInfo kinds[] = {
      {kKindLibrary, "Library", kMenuLibrary, kIconLibrary, 51, 3},
      {kKindGroups, "Library Groups", kMenuGroups, kIconGroups, 48, 1},
      {kKindGroupMembers, "Library Group Members", kMenuGroupMembers, kIconGroupMembers, 52, 2},
      {kKindClasses, "Library Classes", kMenuClasses, kIconClasses, 48, 1},
      {kKindClassMembers, "Library Class Members", kMenuClassMembers, kIconClassMembers, 52, 2},
      {kKindMemberView, "View Library Member", kMenuMemberView, kIconLibrary, 60, 3},
  };
  for (const WindowKindInfo& info : kinds) {
    if (info.kind == kind) return info;
  }
  // An unknown kind gets the library window's entry, so callers can use the reference without a
  // test.
  return kinds[0];
}

const TFont& ListFont() {
  static const TFont font{"Courier", 10, 8, 400};
  return font;
}

// The kind's title; a library that cannot be written says so in every window's title.
std::string TitleOf(s16 kind) {
  std::string title = KindInfo(kind).title;
  if (theApp->HasLibrary() && theApp->library->IsReadOnly()) title += " (read-only)";
  return title;
}

quorinMDIChild::quorinMDIChild(quorinMDIClient& parent, s16 kind)
    : TMDIChild(parent, TitleOf(kind)),
      kind_(kind),
      library_path_(theApp->open_data.file_name),
      library_session_(theApp->library_session) {
  const WindowKindInfo& info = KindInfo(kind);
  // The header is painted in the fixed font, so its metrics size the window.
  TextMetrics header = FixedFontMetrics();
  int line_height = OrDefault(header.height, kDefaultLineHeight);
  int list_y = info.header_lines * line_height + 30;
  int list_width = (info.list_width + 3) * ListFont().width;
  int list_height = ListFont().height * kListRows;
  // A member view's rows are made as they are shown, never kept.
  std::uint32_t rows = kind == kKindMemberView ? kStyleNoData : kStyleSorted;
  list_ = std::make_unique<TListBox>(this, -1, kMargin, list_y, list_width, list_height,
                                     rows | kStyleHScroll);
  list_->SetFont(ListFont());
  list_width_ = list_width;
  list_height_ = list_height;
  std::string first_line = "Library: " + library_path_ + " ";
  // Wide enough for the path line or for the list with both margins, whichever is more, but never
  // wider than the work area less 80. Paint shortens a path that this limit cuts off.
  Attr.w = std::min(std::max(FixedFontTextWidth(first_line) + 60, 2 * kMargin + list_width),
                    ScreenWorkWidth() - 4 * kMargin);
  Attr.h = list_y + list_height + 40;
  Attr.style &= ~kStyleThickFrame;
}

bool quorinMDIChild::ShowsOpenLibrary() const {
  // Sessions are compared, not paths: the window keeps the session number that was current when it
  // was made.
  return theApp->HasLibrary() && library_session_ == theApp->library_session;
}

void quorinMDIChild::RemoveSelectedRow() {
  list_->DeleteString(list_->GetSelIndex());
  // With no selection left, the next command has ReadSelectedLine ask for a row instead of working
  // on a neighbour of the deleted one.
  list_->SetSelIndex(-1);
}

void quorinMDIChild::ReplaceSelectedRow(const std::string& row) {
  if (int selected = list_->GetSelIndex(); selected >= 0) list_->DeleteString(selected);
  list_->AddString(row);
  std::vector<std::string> rows = list_->Rows();
  // The sorted list chooses the place of the new row, so it is looked up by its text. Of equal
  // rows the first is selected.
  auto at = std::find(rows.begin(), rows.end(), row);
  list_->SetSelIndex(at == rows.end() ? -1 : static_cast<int>(at - rows.begin()));
}

std::vector<std::string> quorinMDIChild::HeaderLines() const {
  std::vector<std::string> lines = {"Library: " + library_path_ + " "};
  switch (kind_) {
    case kKindLibrary:
      lines.push_back("Description: " + theApp->description + " ");
      lines.push_back("Created: " + theApp->creation_stamp + " ");
      break;
    case kKindGroupMembers:
      lines.push_back("Group: " + group_name + " ");
      break;
    case kKindClassMembers:
      lines.push_back("Class: " + class_name + " ");
      break;
    case kKindMemberView:
      lines.push_back("Name: " + member_name + " ");
      lines.push_back("Version: " + version_text + " ");
      break;
    default:
      break;
  }
  return lines;
}

void quorinMDIChild::Paint(TDC& dc) {
  dc.SelectFixedFont();
  int line_height = OrDefault(dc.GetTextMetrics().height, kDefaultLineHeight);
  std::vector<std::string> lines = HeaderLines();
  // The library's path is shortened in its middle when the window is narrower than it.
  dc.TextOutFitted(kMargin, kMargin, lines[0]);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    dc.TextOut(kMargin, kMargin + static_cast<int>(i) * line_height, lines[i]);
  }
}

void quorinMDIChild::Grown(int dw, int dh) {
  // Added to the size as made, not to the present size, so repeated calls do not add up and (0, 0)
  // brings the first size back.
  list_->SetSize(list_width_ + dw, list_height_ + dh);
}

std::vector<quorinMDIChild*> quorinMDIChild::Dependents() const {
  std::vector<quorinMDIChild*> dependents;
  for (quorinMDIChild* d = first_dependent_; d != nullptr; d = d->next_dependent_)
    dependents.push_back(d);
  return dependents;
}

void quorinMDIChild::AttachTo(quorinMDIChild* owner) {
  owner_ = owner;
  if (owner == nullptr) return;
  // Walks the links rather than the windows, so an empty list and a longer one are handled alike.
  // The window must not be in another owner's list at this point, as it is not taken out of one
  // here.
  quorinMDIChild** link = &owner->first_dependent_;
  while (*link != nullptr) link = &(*link)->next_dependent_;
  *link = this;
}

void quorinMDIChild::Detach() {
  if (owner_ != nullptr) {
    quorinMDIChild** link = &owner_->first_dependent_;
    while (*link != nullptr && *link != this) link = &(*link)->next_dependent_;
    if (*link == this) *link = next_dependent_;
  }
  owner_ = nullptr;
  next_dependent_ = nullptr;
}

void quorinMDIChild::CloseDependents() {
  // Dependents returns a copy of the list. That matters because each window that closes unlinks
  // itself, which would upset a walk along the links themselves.
  for (quorinMDIChild* dependent : Dependents()) dependent->CloseWindow();
}

void quorinMDIChild::CleanupWindow() {
  switch (kind_) {
    case kKindGroups:
      theApp->groups_window = nullptr;
      CloseDependents();
      break;
    case kKindClasses:
      theApp->classes_window = nullptr;
      CloseDependents();
      break;
    case kKindLibrary:
      theApp->library_window = nullptr;
      theApp->CloseLibrary();
      if (theApp->classes_window != nullptr) theApp->classes_window->CloseWindow();
      // Tested only after the classes window is closed: if the groups window was opened from it,
      // it has closed along with it and its pointer is null by now.
      if (theApp->groups_window != nullptr) theApp->groups_window->CloseWindow();
      // The member views opened from this window stay, without an owner.
      for (quorinMDIChild* view : Dependents()) {
        // Both links are cleared, or a view closed later would have Detach follow a pointer to
        // this closed window.
        view->owner_ = nullptr;
        view->next_dependent_ = nullptr;
      }
      first_dependent_ = nullptr;
      break;
    default:
      CloseDependents();
      break;
  }
  Detach();
  auto& client = static_cast<quorinMDIClient&>(Client());
  // The client holds plain pointers, so they are cleared here. Commands that remove a row test
  // active_window for null first.
  if (client.last_created == this) client.last_created = nullptr;
  if (client.active_window == this) client.active_window = nullptr;
}
