// pomwin's tool bar bitmaps and icons, drawn as 16 by 16 XPM pictures.
#include "platform/window/resources.h"
#include "win/resource_ids.h"

namespace {

// An XPM picture is a list of strings: a header with width, height, number of colours and
// characters per pixel, then one string per colour, then one per pixel row. "16 16 4 1" therefore
// needs 1 + 4 + 16 = 21 strings, and a new colour needs both a higher count and its own line. The
// array layout ignores these groups, so the first pixel row starts in the middle of a source line.
// A forgotten comma still compiles: it joins two neighbouring strings and leaves the picture one
// short.
const char* const kNewLibraryPicture[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "w c #FFFFFF",
    "y c #FFD800",      "................", "...kkkkkkkk.....", "...kwwwwwwkw....",
    "...kwwwwwwwkk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...",
    "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwy...", "...kwwwwwwyyyyy.",
    "...kwwwwwwyyyyy.", "...kwwwwwyyyyyyy", "...kwwwwwwyyyyy.", "...kkkkkkkyyyyy.",
    "............y...",
};

// Three colours make 20 strings. "c None" makes the dot transparent, so the tool bar shows through
// around the folder. Rows and columns count from 0 here and below: the front edge in row 9 runs
// out to column 15, one further than the rest of the body.
const char* const kOpenLibraryPicture[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "y c #FFD800",
    "................", "................", "................", "................",
    ".kkkkkk.........", ".kyyyyk.........", ".kkkkkkkkkkkkkk.", ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.", ".kykkkkkkkkkkkkk", ".kyyyyyyyyyyyyk.", ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.", ".kkkkkkkkkkkkkk.", "................", "................",
};

// The arrow is drawn over the box: its shaft replaces the top edge in columns 8 and 9 of row 7 and
// ends inside at column 6 of row 10. Moving the box means redrawing those rows too, since a pixel
// holds one colour and there are no layers.
const char* const kExtractPicture[] = {
    "16 16 4 1",        ". c None",         "b c #1E50C8",      "k c #000000",
    "l c #C0C0C0",      "................", "................", "..........bbbbb.",
    "............bbb.", "...........bb.b.", "..........bb..b.", ".........bb...b.",
    ".kkkkkkkbbk.....", ".klllllbblk.....", ".kllllbbllk.....", ".kllllblllk.....",
    ".kllllllllk.....", ".kllllllllk.....", ".kllllllllk.....", ".kkkkkkkkkk.....",
    "................",
};

// Five colours make 22 strings. The green plus covers the page's lower right corner, its upright
// in columns 10 and 11 and its bar in rows 11 and 12, and it reaches one row below the page.
const char* const kAddFilesPicture[] = {
    "16 16 5 1",        ". c None",         "g c #808080",      "k c #000000",
    "n c #1E9632",      "w c #FFFFFF",      "................", "..kkkkkkkkk.....",
    "..kwwwwwwwk.....", "..kwwwwwwwk.....", "..kwgggggwk.....", "..kwwwwwwwk.....",
    "..kwgggggwk.....", "..kwwwwwwwk.....", "..kwgggggwk.....", "..kwwwwwwwnn....",
    "..kwwwwwwwnn....", "..kwwwwwnnnnnn..", "..kwwwwwnnnnnn..", "..kwwwwwwwnn....",
    "..kkkkkkkknn....", "..........nn....",
};

// The lens is filled with white, not left transparent, so it looks the same on a background of
// another colour.
const char* const kViewPicture[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "w c #FFFFFF",
    "................", "................", "......k.........", "....kkkkk.......",
    "...kkwwwkk......", "...kwwwwwk......", "..kkwwwwwkk.....", "...kwwwwwk......",
    "...kkwwwkk......", "....kkkkkkk.....", "......k...kk....", "...........kk...",
    "............kk..", ".............kk.", "..............kk", "................",
};

// The black pixel at column 7 of row 8 is the door's handle. The red arrow starts in the same row,
// right behind the door's edge, and its tip takes the last column.
const char* const kExitPicture[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "o c #E08020",
    "r c #C81E1E",      "................", "..kkkkkkkk......", "..kooooook......",
    "..kooooook......", "..kooooook......", "..kooooook......", "..kooooook...r..",
    "..kooooook....r.", "..kooookokrrrrrr", "..kooooook....r.", "..kooooook...r..",
    "..kooooook......", "..kooooook......", "..kooooook......", "..kkkkkkkk......",
    "................",
};

// Only two colours, so 19 strings, the shortest list here. The strokes are two pixels wide and
// merge into three around column 8 in rows 7 and 8; rows 8 to 13 repeat rows 7 to 2 in reverse.
const char* const kDeleteVersionPicture[] = {
    "16 16 2 1",        ". c None",         "r c #C81E1E",      "................",
    "................", "..rr.........rr.", "...rr.......rr..", "....rr.....rr...",
    ".....rr...rr....", "......rr.rr.....", ".......rrr......", ".......rrr......",
    "......rr.rr.....", ".....rr...rr....", "....rr.....rr...", "...rr.......rr..",
    "..rr.........rr.", "................", "................",
};

// The hole in the tag is a white plus around column 5 of row 8, not a transparent gap.
const char* const kShowClassesPicture[] = {
    "16 16 3 1",        ". c None",         "p c #8040B0",      "w c #FFFFFF",
    "................", "................", "................", "................",
    "..pppppppppp....", "..ppppppppppp...", "..ppppppppppp...", "..pppwpppppppp..",
    "..ppwwwppppppp..", "..pppwpppppppp..", "..ppppppppppp...", "..ppppppppppp...",
    "..pppppppppp....", "................", "................", "................",
};

// In "c c #30B0D0" the first c is the pixel character and the second is the XPM key for a colour
// display; the two have nothing to do with each other.
const char* const kShowGroupsPicture[] = {
    "16 16 3 1",        ". c None",         "c c #30B0D0",      "k c #000000",
    "................", ".kkkkkk..kkkkkk.", ".kcccck..kcccck.", ".kcccck..kcccck.",
    ".kcccck..kcccck.", ".kcccck..kcccck.", ".kkkkkk..kkkkkk.", "....k......k....",
    ".....k....k.....", ".....kkkkkk.....", ".....kcccck.....", ".....kcccck.....",
    ".....kcccck.....", ".....kcccck.....", ".....kkkkkk.....", "................",
};

// The pencil runs down from the right edge and replaces part of the page's right and bottom border
// from row 12 on.
const char* const kModifyEntryPicture[] = {
    "16 16 5 1",        ". c None",         "g c #808080",      "k c #000000",
    "o c #E08020",      "w c #FFFFFF",      "................", ".kkkkkkkkkk.....",
    ".kwwwwwwwwk.....", ".kwwwwwwwwk.....", ".kwggggggwk.....", ".kwwwwwwwwk.....",
    ".kwggggggwk...ko", ".kwwwwwwwwk..kok", ".kwggggggwk.k.k.", ".kwwwwwwwwk.kok.",
    ".kwwwwwwwwkkok..", ".kwwwwwwwwkok...", ".kwwwwwwwwo.k...", ".kwwwwwwwkok....",
    ".kkkkkkkkok.....", "................",
};

// The blue line in row 4 sets this page apart from the one for adding files, whose text lines are
// all grey.
const char* const kDescriptionPicture[] = {
    "16 16 5 1",        ". c None",         "b c #1E50C8",      "g c #808080",
    "k c #000000",      "w c #FFFFFF",      "................", "...kkkkkkkkkk...",
    "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwbbbbbbwk...", "...kwwwwwwwwk...",
    "...kwggggggwk...", "...kwwwwwwwwk...", "...kwggggggwk...", "...kwwwwwwwwk...",
    "...kwggggggwk...", "...kwwwwwwwwk...", "...kwggggggwk...", "...kwwwwwwwwk...",
    "...kkkkkkkkkk...", "................",
};

// The key's shaft runs to column 15, so there is no transparent margin on the right.
const char* const kPasswordPicture[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "y c #FFD800",
    "................", "................", "................", "................",
    "................", "....k...........", "..kkkkk.........", "..kyyyk.........",
    ".kkykykkkkkkkkkk", "..kyyykyyyyyyyyy", "..kkkkk.....k.k.", "....k.......k.k.",
    "............k.k.", "................", "................", "................",
};

// Row 5 stays blue between the white dot and the stem; without that gap the letter i would turn
// into a plain bar.
const char* const kLibraryInfoPicture[] = {
    "16 16 4 1",        ". c None",         "b c #1E50C8",      "k c #000000",
    "w c #FFFFFF",      "................", ".....kkkkkk.....", "....kkbbbbkk....",
    "...kbbbwwbbbk...", "..kbbbbwwbbbbk..", ".kkbbbbbbbbbbkk.", ".kbbbbbwwbbbbbk.",
    ".kbbbbbwwbbbbbk.", ".kbbbbbwwbbbbbk.", ".kbbbbbwwbbbbbk.", ".kkbbbbwwbbbbkk.",
    "..kbbbbwwbbbbk..", "...kbbbwwbbbk...", "....kkbbbbkk....", ".....kkkkkk.....",
    "................",
};

// The picture is its own mirror image both ways, about the middle of rows 7 and 8 and of columns 7
// and 8, so a change on one side needs the same on the others.
const char* const kCompressPicture[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "l c #C0C0C0",
    "n c #1E9632",      "................", ".......nn.......", ".......nn.......",
    ".......nn.......", ".......nn.......", "...nkkkkkkkkn...", "...nkllllllkn...",
    "nnnnkllllllknnnn", "nnnnkllllllknnnn", "...nkllllllkn...", "...nkkkkkkkkn...",
    ".......nn.......", ".......nn.......", ".......nn.......", ".......nn.......",
    "................",
};

// The five window icons share one frame: a black border from row 1 to row 14 and a white label in
// rows 4 and 5. Fill colour and lower half tell them apart; this one has the cyan of the groups
// button.
const char* const kGroupsIconPicture[] = {
    "16 16 4 1",        ". c None",         "c c #30B0D0",      "k c #000000",
    "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..", "..kcccccccccck..",
    "..kckkkkkkkkck..", "..kckwwwwwwkck..", "..kckwwwwwwkck..", "..kckkkkkkkkck..",
    "..kcccccccccck..", "..kcckkkkkkcck..", "..kcckwkkwkcck..", "..kcckkkkkkcck..",
    "..kccckkkkccck..", "..kccckkkkccck..", "..kcccccccccck..", "..kkkkkkkkkkkk..",
    "................",
};

// Filled with the purple of the classes button.
const char* const kClassesIconPicture[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "p c #8040B0",
    "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..", "..kppppppppppk..",
    "..kpkkkkkkkkpk..", "..kpkwwwwwwkpk..", "..kpkwwwwwwkpk..", "..kpkkkkkkkkpk..",
    "..kppppppppppk..", "..kppppppppppk..", "..kppppppppppk..", "..kppwwwwwwppk..",
    "..kppwwwwwpppk..", "..kppwwwwppppk..", "..kppppppppppk..", "..kkkkkkkkkkkk..",
    "................",
};

// The two white bars in rows 9 and 11 are the only marks in the lower half.
const char* const kLibraryIconPicture[] = {
    "16 16 4 1",        ". c None",         "b c #1E50C8",      "k c #000000",
    "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..", "..kbbbbbbbbbbk..",
    "..kbkkkkkkkkbk..", "..kbkwwwwwwkbk..", "..kbkwwwwwwkbk..", "..kbkkkkkkkkbk..",
    "..kbbbbbbbbbbk..", "..kbbbbbbbbbbk..", "..kbbwwwwwwbbk..", "..kbbbbbbbbbbk..",
    "..kbbwwwwwwbbk..", "..kbbbbbbbbbbk..", "..kbbbbbbbbbbk..", "..kkkkkkkkkkkk..",
    "................",
};

// A green fill around a cyan block: the block repeats the colour of the groups icon.
const char* const kGroupMembersIconPicture[] = {
    "16 16 5 1",        ". c None",         "c c #30B0D0",      "k c #000000",
    "n c #1E9632",      "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..",
    "..knnnnnnnnnnk..", "..knkkkkkkkknk..", "..knkwwwwwwknk..", "..knkwwwwwwknk..",
    "..knkkkkkkkknk..", "..knnnnnnnnnnk..", "..knnkkkkkknnk..", "..knnkccccknnk..",
    "..knnkccccknnk..", "..knnkccccknnk..", "..knnkkkkkknnk..", "..knnnnnnnnnnk..",
    "..kkkkkkkkkkkk..", "................",
};

// Built like the group members icon, with an orange fill and the purple of the classes icon in the
// block.
const char* const kClassMembersIconPicture[] = {
    "16 16 5 1",        ". c None",         "k c #000000",      "o c #E08020",
    "p c #8040B0",      "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..",
    "..kooooooooook..", "..kokkkkkkkkok..", "..kokwwwwwwkok..", "..kokwwwwwwkok..",
    "..kokkkkkkkkok..", "..kooooooooook..", "..kookkkkkkook..", "..kookppppkook..",
    "..kookppppkook..", "..kookppppkook..", "..kookkkkkkook..", "..kooooooooook..",
    "..kkkkkkkkkkkk..", "................",
};

// Taking the array by reference lets the compiler deduce N, which a plain pointer would lose. The
// pictures differ in length, 19 to 22 strings with their colours, and have no end marker.
template <std::size_t N>
XpmData Lines(const char* const (&xpm)[N]) {
  // The range runs from the header to one past the last pixel row: 21 strings for the new library
  // picture. Nothing here compares that number with the header.
  return XpmData(xpm, xpm + N);
}

}  // namespace

// Ties each picture to the resource id by which the rest of the program can ask for it. The arrays
// are local to this source file, so a new picture needs a line here as well; the compiler cannot
// notice an id paired with the wrong picture, as all of them pass through the same type.
void RegisterPomwinPictures() {
  Resources().AddBitmap(kBitmapNewLibrary, Lines(kNewLibraryPicture));
  Resources().AddBitmap(kBitmapOpenLibrary, Lines(kOpenLibraryPicture));
  Resources().AddBitmap(kBitmapExtract, Lines(kExtractPicture));
  Resources().AddBitmap(kBitmapAddFiles, Lines(kAddFilesPicture));
  Resources().AddBitmap(kBitmapView, Lines(kViewPicture));
  Resources().AddBitmap(kBitmapExit, Lines(kExitPicture));
  Resources().AddBitmap(kBitmapDeleteVersion, Lines(kDeleteVersionPicture));
  Resources().AddBitmap(kBitmapShowClasses, Lines(kShowClassesPicture));
  Resources().AddBitmap(kBitmapShowGroups, Lines(kShowGroupsPicture));
  Resources().AddBitmap(kBitmapModifyEntry, Lines(kModifyEntryPicture));
  Resources().AddBitmap(kBitmapDescription, Lines(kDescriptionPicture));
  Resources().AddBitmap(kBitmapPassword, Lines(kPasswordPicture));
  Resources().AddBitmap(kBitmapLibraryInfo, Lines(kLibraryInfoPicture));
  Resources().AddBitmap(kBitmapCompress, Lines(kCompressPicture));
  // The window icons go in through AddIcon, not AddBitmap, although the picture format is the
  // same.
  Resources().AddIcon(kIconGroups, Lines(kGroupsIconPicture));
  Resources().AddIcon(kIconClasses, Lines(kClassesIconPicture));
  Resources().AddIcon(kIconLibrary, Lines(kLibraryIconPicture));
  Resources().AddIcon(kIconGroupMembers, Lines(kGroupMembersIconPicture));
  Resources().AddIcon(kIconClassMembers, Lines(kClassMembersIconPicture));
}
