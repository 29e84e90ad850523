/* The public header compiles as plain C. */
#include "ZORUSB20.h"

int zorusb20_header_is_c(void) { return (int)sizeof(BoardStatus) + ZORUSB20_KIND_MONITOR; }
