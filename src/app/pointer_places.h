// Where the controls of the program's windows lie, for whoever drives the program from outside
// its process and cannot ask the windows themselves.
#pragma once

namespace tsl {

class MainFrame;

// With the debug log on and TSLN_LOG_PLACES=1 in the environment, a "places" line for each
// shown window of the program whenever the places in it change: the window's X id, then each
// control a pointer may aim at with its rectangle in the window's pixels (x,y,width,height),
// entries apart by "|". A button is named by its label, a text field as "field" with its number
// in the window's order from 1, and in the main window each panel's "+" of the tab strip and its
// list's column titles as "panel<number>.add-tab" and "panel<number>.<title>", panels numbered
// in layout order from 0. Their sizes follow the fonts, so no fixed point finds them on every
// machine. Nothing is done otherwise, or where windows are no X windows: the look at every
// window costs each idle time, and the benchmarks that read the debug log measure the GUI
// thread without it.
void logPointerPlaces(MainFrame& frame);

}  // namespace tsl
