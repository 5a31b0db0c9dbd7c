// A press and a release that moved less than this on either side, in logical pixels, is a
// click: it selects nothing. The value's home is the native selection rules
// (src/shell/selection.hpp), which the native drag applies; a unit test there holds this line
// to it.
export const CLICK_THRESHOLD = 4;
