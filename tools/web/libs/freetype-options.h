/* FreeType's options for the browser build: its own defaults, less the TrueType bytecode
 * interpreter. The game hints lightly, which FreeType does with its auto-hinter, so the fonts'
 * own instructions never run (the page's copies of the fonts are cut without them). */
#include <freetype/config/ftoption.h>
#undef TT_CONFIG_OPTION_BYTECODE_INTERPRETER
