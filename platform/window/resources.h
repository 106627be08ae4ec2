// Resources of a program, known by number: dialog templates, menus, accelerator tables, the string
// table, bitmaps and icons. A program registers its resources once at start (before it creates a
// window); the layer looks them up by number whenever it builds a window, a menu or a dialog.
//
// Pictures are XPM data (arrays of text lines), so a program keeps its bitmaps as plain data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// --- Dialog templates ---

enum class ControlKind {
  kStatic,    // text label
  kEdit,      // single-line edit field
  kButton,    // push button; ids 1 and 2 are OK and Cancel
  kCheckBox,  // auto check box; a click sends its id as a command to the dialog
  kListBox,
  kShade,  // horizontal line above the buttons
  kIcon,   // picture of an icon resource; text holds its number
};

// Style bits a template may give a control.
enum ControlStyle : std::uint32_t {
  kStyleNone = 0,
  kStyleCenter = 1u << 0,       // static: centred text
  kStyleRight = 1u << 1,        // static: right-aligned text
  kStylePassword = 1u << 2,     // edit: masked
  kStyleUppercase = 1u << 3,    // edit: letters become capitals as they are typed
  kStyleAutoHScroll = 1u << 4,  // edit: text may scroll beyond the field's width
  kStyleBorder = 1u << 5,       // edit, static: a border
  kStyleSorted = 1u << 6,       // list box: rows in the old sorted order
  kStyleMultipleSel = 1u << 7,  // list box: each click toggles a row
  kStyleHScroll = 1u << 8,      // list box: horizontal scroll bar
  kStyleDefault = 1u << 9,      // button: the default button
  kStyleHidden = 1u << 10,      // hidden at start
  kStyleNoData = 1u << 11,      // list box: rows from a RowSource, asked for as they are shown
};

struct ControlTemplate {
  int id = -1;  // -1: a control no code reaches
  ControlKind kind = ControlKind::kStatic;
  std::string text;
  std::uint32_t style = kStyleNone;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct FontSpec {
  std::string face;
  int point_size = 8;
  int weight = 400;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  FontSpec font{"MS Sans Serif", 8, 400};
  std::vector<ControlTemplate> controls;
};

// --- Menus and accelerators ---

struct MenuItemResource {
  std::string text;  // empty: a separator
  int command = 0;
};

struct PopupResource {
  std::string text;
  std::vector<MenuItemResource> items;
};

// The popups of a menu bar in order; a menu descriptor's group counts say which group each is in.
struct MenuResource {
  std::vector<PopupResource> popups;
};

enum class AcceleratorKey {
  kDelete,
  kShiftDelete,
  kCtrlInsert,
  kShiftInsert,
  kCtrlDelete,
  kAltBackspace,
  kF3,
};

struct AcceleratorResource {
  std::vector<std::pair<AcceleratorKey, int>> keys;  // key, command
};

// --- The registry ---

using XpmData = std::vector<const char*>;

class ResourceTable {
 public:
  void AddDialog(DialogTemplate dialog);
  void AddMenu(int id, MenuResource menu);
  void AddAccelerators(int id, AcceleratorResource table);
  void AddString(int id, std::string text);
  void AddBitmap(int id, XpmData xpm);
  void AddIcon(int id, XpmData xpm);

  // Null when the program registered nothing under id.
  const DialogTemplate* Dialog(int id) const;
  // The numbers of every dialog template registered, in order.
  std::vector<int> DialogIds() const;
  const MenuResource* Menu(int id) const;
  const AcceleratorResource* Accelerators(int id) const;
  const XpmData* Bitmap(int id) const;
  const XpmData* Icon(int id) const;
  // Empty when the string table has no such number.
  std::string String(int id) const;

 private:
  std::map<int, DialogTemplate> dialogs_;
  std::map<int, MenuResource> menus_;
  std::map<int, AcceleratorResource> accelerators_;
  std::map<int, std::string> strings_;
  std::map<int, XpmData> bitmaps_;
  std::map<int, XpmData> icons_;
};

// The program's resources (one program per process).
ResourceTable& Resources();
