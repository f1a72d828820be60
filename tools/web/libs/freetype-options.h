/* FreeType's options for the browser build: its own defaults, less the TrueType bytecode
 * interpreter. The game hints lightly, which FreeType does with its auto-hinter, so the fonts'
 * own instructions never run (the page's copies of the fonts are cut without them).
 * ftoption.h derives the interpreter's switches from the option itself as it ends, so those go
 * too: with only the option undefined, the whole interpreter was still compiled in. */
#include <freetype/config/ftoption.h>
#undef TT_CONFIG_OPTION_BYTECODE_INTERPRETER
#undef TT_CONFIG_OPTION_SUBPIXEL_HINTING
#undef TT_USE_BYTECODE_INTERPRETER
#undef TT_SUPPORT_SUBPIXEL_HINTING_INFINALITY
#undef TT_SUPPORT_SUBPIXEL_HINTING_MINIMAL
