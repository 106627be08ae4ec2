// pomwin's tool bar bitmaps and icons, drawn as 16 by 16 XPM pictures.
#include "platform/window/resources.h"

namespace {

// The first string is the XPM header: width 16, height 16, 4 colours, 1 character per pixel. As
// many colour lines as the header counts come next, then sixteen rows of sixteen characters, here
// 1 + 4 + 16 = 21 strings. The compiler checks none of this: a forgotten comma silently joins two
// strings, and a new colour needs its own line and a higher count in the header. The dot maps to
// None, the transparent colour. The drawing is a page with a yellow spot over its lower right
// corner.
const char* const kBitmap13[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "w c #FFFFFF",
    "y c #FFD800",      "................", "...kkkkkkkk.....", "...kwwwwwwkw....",
    "...kwwwwwwwkk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwk...",
    "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwwwwwwwwy...", "...kwwwwwwyyyyy.",
    "...kwwwwwwyyyyy.", "...kwwwwwyyyyyyy", "...kwwwwwwyyyyy.", "...kkkkkkkyyyyy.",
    "............y...",
};

// A yellow folder, ten rows high. The four blank rows above it and the two below must still be
// written out, because the header promises sixteen. With three colours the array holds 1 + 3 + 16
// = 20 strings.
const char* const kBitmap14[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "y c #FFD800",
    "................", "................", "................", "................",
    ".kkkkkk.........", ".kyyyyk.........", ".kkkkkkkkkkkkkk.", ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.", ".kykkkkkkkkkkkkk", ".kyyyyyyyyyyyyk.", ".kyyyyyyyyyyyyk.",
    ".kyyyyyyyyyyyyk.", ".kkkkkkkkkkkkkk.", "................", "................",
};

// A grey box with a blue arrow leaving it at the upper right. The arrow's shaft takes the place of
// two pixels of the box's black rim, so moving the arrow means mending the rim.
const char* const kBitmap15[] = {
    "16 16 4 1",        ". c None",         "b c #1E50C8",      "k c #000000",
    "l c #C0C0C0",      "................", "................", "..........bbbbb.",
    "............bbb.", "...........bb.b.", "..........bb..b.", ".........bb...b.",
    ".kkkkkkkbbk.....", ".klllllbblk.....", ".kllllbbllk.....", ".kllllblllk.....",
    ".kllllllllk.....", ".kllllllllk.....", ".kllllllllk.....", ".kkkkkkkkkk.....",
    "................",
};

// A page with grey lines of text and a green plus. From the tenth row down the plus covers the
// page's right border, so n stands there where k would be.
const char* const kBitmap16[] = {
    "16 16 5 1",        ". c None",         "g c #808080",      "k c #000000",
    "n c #1E9632",      "w c #FFFFFF",      "................", "..kkkkkkkkk.....",
    "..kwwwwwwwk.....", "..kwwwwwwwk.....", "..kwgggggwk.....", "..kwwwwwwwk.....",
    "..kwgggggwk.....", "..kwwwwwwwk.....", "..kwgggggwk.....", "..kwwwwwwwnn....",
    "..kwwwwwwwnn....", "..kwwwwwnnnnnn..", "..kwwwwwnnnnnn..", "..kwwwwwwwnn....",
    "..kkkkkkkknn....", "..........nn....",
};

// A magnifying glass with its handle to the lower right. The lens is filled with white, not with
// the transparent dot, so the button's own colour does not show through it.
const char* const kBitmap17[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "w c #FFFFFF",
    "................", "................", "......k.........", "....kkkkk.......",
    "...kkwwwkk......", "...kwwwwwk......", "..kkwwwwwkk.....", "...kwwwwwk......",
    "...kkwwwkk......", "....kkkkkkk.....", "......k...kk....", "...........kk...",
    "............kk..", ".............kk.", "..............kk", "................",
};

// An orange door and a red arrow pointing away from it. The single k within the orange, on the
// arrow's row, is the door handle.
const char* const kBitmap18[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "o c #E08020",
    "r c #C81E1E",      "................", "..kkkkkkkk......", "..kooooook......",
    "..kooooook......", "..kooooook......", "..kooooook......", "..kooooook...r..",
    "..kooooook....r.", "..kooookokrrrrrr", "..kooooook....r.", "..kooooook...r..",
    "..kooooook......", "..kooooook......", "..kooooook......", "..kkkkkkkk......",
    "................",
};

// A red diagonal cross. The transparent dot counts as a colour too, hence 2 in the header for a
// picture of one ink.
const char* const kBitmap19[] = {
    "16 16 2 1",        ". c None",         "r c #C81E1E",      "................",
    "................", "..rr.........rr.", "...rr.......rr..", "....rr.....rr...",
    ".....rr...rr....", "......rr.rr.....", ".......rrr......", ".......rrr......",
    "......rr.rr.....", ".....rr...rr....", "....rr.....rr...", "...rr.......rr..",
    "..rr.........rr.", "................", "................",
};

// A purple tag whose hole is painted white. The numbers pass from 19 to 21 here, so array names
// follow the registered number and not the position in the list.
const char* const kBitmap21[] = {
    "16 16 3 1",        ". c None",         "p c #8040B0",      "w c #FFFFFF",
    "................", "................", "................", "................",
    "..pppppppppp....", "..ppppppppppp...", "..ppppppppppp...", "..pppwpppppppp..",
    "..ppwwwppppppp..", "..pppwpppppppp..", "..ppppppppppp...", "..ppppppppppp...",
    "..pppppppppp....", "................", "................", "................",
};

// Two cyan boxes joined by black lines to a third one below them.
const char* const kBitmap22[] = {
    "16 16 3 1",        ". c None",         "c c #30B0D0",      "k c #000000",
    "................", ".kkkkkk..kkkkkk.", ".kcccck..kcccck.", ".kcccck..kcccck.",
    ".kcccck..kcccck.", ".kcccck..kcccck.", ".kkkkkk..kkkkkk.", "....k......k....",
    ".....k....k.....", ".....kkkkkk.....", ".....kcccck.....", ".....kcccck.....",
    ".....kcccck.....", ".....kcccck.....", ".....kkkkkk.....", "................",
};

// A page with an orange pencil across its lower right corner. The pencil's pixels replace part of
// the page's border, and its tip end reaches the last column.
const char* const kBitmap23[] = {
    "16 16 5 1",        ". c None",         "g c #808080",      "k c #000000",
    "o c #E08020",      "w c #FFFFFF",      "................", ".kkkkkkkkkk.....",
    ".kwwwwwwwwk.....", ".kwwwwwwwwk.....", ".kwggggggwk.....", ".kwwwwwwwwk.....",
    ".kwggggggwk...ko", ".kwwwwwwwwk..kok", ".kwggggggwk.k.k.", ".kwwwwwwwwk.kok.",
    ".kwwwwwwwwkkok..", ".kwwwwwwwwkok...", ".kwwwwwwwwo.k...", ".kwwwwwwwkok....",
    ".kkkkkkkkok.....", "................",
};

// A page with one blue line above four grey ones; the blue heading is what sets it apart from the
// other page pictures.
const char* const kBitmap24[] = {
    "16 16 5 1",        ". c None",         "b c #1E50C8",      "g c #808080",
    "k c #000000",      "w c #FFFFFF",      "................", "...kkkkkkkkkk...",
    "...kwwwwwwwwk...", "...kwwwwwwwwk...", "...kwbbbbbbwk...", "...kwwwwwwwwk...",
    "...kwggggggwk...", "...kwwwwwwwwk...", "...kwggggggwk...", "...kwwwwwwwwk...",
    "...kwggggggwk...", "...kwwwwwwwwk...", "...kwggggggwk...", "...kwwwwwwwwk...",
    "...kkkkkkkkkk...", "................",
};

// A yellow key. Its shaft runs right up to the last column, so there is no margin left on that
// side.
const char* const kBitmap25[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "y c #FFD800",
    "................", "................", "................", "................",
    "................", "....k...........", "..kkkkk.........", "..kyyyk.........",
    ".kkykykkkkkkkkkk", "..kyyykyyyyyyyyy", "..kkkkk.....k.k.", "....k.......k.k.",
    "............k.k.", "................", "................", "................",
};

// A blue disc with a white letter i, two pixels wide: two rows for the dot, one blue row between,
// then the stem.
const char* const kBitmap27[] = {
    "16 16 4 1",        ". c None",         "b c #1E50C8",      "k c #000000",
    "w c #FFFFFF",      "................", ".....kkkkkk.....", "....kkbbbbkk....",
    "...kbbbwwbbbk...", "..kbbbbwwbbbbk..", ".kkbbbbbbbbbbkk.", ".kbbbbbwwbbbbbk.",
    ".kbbbbbwwbbbbbk.", ".kbbbbbwwbbbbbk.", ".kbbbbbwwbbbbbk.", ".kkbbbbwwbbbbkk.",
    "..kbbbbwwbbbbk..", "...kbbbwwbbbk...", "....kkbbbbkk....", ".....kkkkkk.....",
    "................",
};

// A grey box with green strokes closing in on it from all four sides.
const char* const kBitmap28[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "l c #C0C0C0",
    "n c #1E9632",      "................", ".......nn.......", ".......nn.......",
    ".......nn.......", ".......nn.......", "...nkkkkkkkkn...", "...nkllllllkn...",
    "nnnnkllllllknnnn", "nnnnkllllllknnnn", "...nkllllllkn...", "...nkkkkkkkkn...",
    ".......nn.......", ".......nn.......", ".......nn.......", ".......nn.......",
    "................",
};

// The five icons share one frame: a black border from the third to the fourteenth column and a
// white window in rows five and six. The fill colour and the emblem below the window tell them
// apart, so a change to the frame has to be made in all five arrays. This one is cyan.
const char* const kIcon900[] = {
    "16 16 4 1",        ". c None",         "c c #30B0D0",      "k c #000000",
    "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..", "..kcccccccccck..",
    "..kckkkkkkkkck..", "..kckwwwwwwkck..", "..kckwwwwwwkck..", "..kckkkkkkkkck..",
    "..kcccccccccck..", "..kcckkkkkkcck..", "..kcckwkkwkcck..", "..kcckkkkkkcck..",
    "..kccckkkkccck..", "..kccckkkkccck..", "..kcccccccccck..", "..kkkkkkkkkkkk..",
    "................",
};

// The purple icon; its emblem is three white lines of 6, 5 and 4 pixels.
const char* const kIcon910[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "p c #8040B0",
    "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..", "..kppppppppppk..",
    "..kpkkkkkkkkpk..", "..kpkwwwwwwkpk..", "..kpkwwwwwwkpk..", "..kpkkkkkkkkpk..",
    "..kppppppppppk..", "..kppppppppppk..", "..kppppppppppk..", "..kppwwwwwwppk..",
    "..kppwwwwwpppk..", "..kppwwwwppppk..", "..kppppppppppk..", "..kkkkkkkkkkkk..",
    "................",
};

// The blue icon, with two white lines of equal length. Besides its own use as an icon, the dialogs
// show it in their corner.
const char* const kIcon920[] = {
    "16 16 4 1",        ". c None",         "b c #1E50C8",      "k c #000000",
    "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..", "..kbbbbbbbbbbk..",
    "..kbkkkkkkkkbk..", "..kbkwwwwwwkbk..", "..kbkwwwwwwkbk..", "..kbkkkkkkkkbk..",
    "..kbbbbbbbbbbk..", "..kbbbbbbbbbbk..", "..kbbwwwwwwbbk..", "..kbbbbbbbbbbk..",
    "..kbbwwwwwwbbk..", "..kbbbbbbbbbbk..", "..kbbbbbbbbbbk..", "..kkkkkkkkkkkk..",
    "................",
};

// The green icon. The box in its lower half is filled with the cyan of icon 900.
const char* const kIcon930[] = {
    "16 16 5 1",        ". c None",         "c c #30B0D0",      "k c #000000",
    "n c #1E9632",      "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..",
    "..knnnnnnnnnnk..", "..knkkkkkkkknk..", "..knkwwwwwwknk..", "..knkwwwwwwknk..",
    "..knkkkkkkkknk..", "..knnnnnnnnnnk..", "..knnkkkkkknnk..", "..knnkccccknnk..",
    "..knnkccccknnk..", "..knnkccccknnk..", "..knnkkkkkknnk..", "..knnnnnnnnnnk..",
    "..kkkkkkkkkkkk..", "................",
};

// The same drawing as icon 930 with other inks: orange for the frame's fill, and the purple of
// icon 910 in the box.
const char* const kIcon940[] = {
    "16 16 5 1",        ". c None",         "k c #000000",      "o c #E08020",
    "p c #8040B0",      "w c #FFFFFF",      "................", "..kkkkkkkkkkkk..",
    "..kooooooooook..", "..kokkkkkkkkok..", "..kokwwwwwwkok..", "..kokwwwwwwkok..",
    "..kokkkkkkkkok..", "..kooooooooook..", "..kookkkkkkook..", "..kookppppkook..",
    "..kookppppkook..", "..kookppppkook..", "..kookkkkkkook..", "..kooooooooook..",
    "..kkkkkkkkkkkk..", "................",
};

// Taking the array by reference lets the compiler deduce N, so the string count never has to be
// written down. A plain pointer would have lost it and would not compile here.
template <std::size_t N>
XpmData Lines(const char* const (&xpm)[N]) {
  // The pair of pointers covers the whole array; for kBitmap13, N is 21 and xpm + 21 is one past
  // the last row.
  return XpmData(xpm, xpm + N);
}

}  // namespace

// The numbers are written as plain figures and must agree with BitmapId and IconId in
// resource_ids.h, which this code does not include; a number changed on one side alone compiles
// without complaint. It stands outside the unnamed namespace so that RegisterPomwinResources can
// link to it.
void RegisterPomwinPictures() {
  Resources().AddBitmap(13, Lines(kBitmap13));
  Resources().AddBitmap(14, Lines(kBitmap14));
  Resources().AddBitmap(15, Lines(kBitmap15));
  Resources().AddBitmap(16, Lines(kBitmap16));
  Resources().AddBitmap(17, Lines(kBitmap17));
  Resources().AddBitmap(18, Lines(kBitmap18));
  Resources().AddBitmap(19, Lines(kBitmap19));
  Resources().AddBitmap(21, Lines(kBitmap21));
  Resources().AddBitmap(22, Lines(kBitmap22));
  Resources().AddBitmap(23, Lines(kBitmap23));
  Resources().AddBitmap(24, Lines(kBitmap24));
  Resources().AddBitmap(25, Lines(kBitmap25));
  Resources().AddBitmap(27, Lines(kBitmap27));
  Resources().AddBitmap(28, Lines(kBitmap28));
  // Icons go in through their own call, with numbers in steps of ten from 900 to 940.
  Resources().AddIcon(900, Lines(kIcon900));
  Resources().AddIcon(910, Lines(kIcon910));
  Resources().AddIcon(920, Lines(kIcon920));
  Resources().AddIcon(930, Lines(kIcon930));
  Resources().AddIcon(940, Lines(kIcon940));
}
