// Where there is no rename that changes nothing but what it names.
#include "platform/name_exchange_posix.h"

RenameResult rename_to_free_name(int, const char*, const char*) { return RenameResult::NOT_HERE; }

RenameResult exchange_names(int, const char*, const char*) { return RenameResult::NOT_HERE; }
