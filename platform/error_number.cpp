// The process-wide error number shared by every PC's drive and command services.
#include "platform/error_numbers.h"

int16_t error_number = 0;
