// The two renames that change nothing but what they name, where the
// system has them: to a name no file has, and the exchange of two names.
#ifndef DORVANEL_PLATFORM_NAME_EXCHANGE_POSIX_H_
#define DORVANEL_PLATFORM_NAME_EXCHANGE_POSIX_H_

enum class RenameResult { DONE, FAILED, NOT_HERE };

// Gives `from` the name `to` in `directory` only where no file has it.
// NOT_HERE: the system or the file system has no such rename.
[[nodiscard]] RenameResult rename_to_free_name(int directory, const char* from, const char* to);

// Exchanges the files that `from` and `to` name in `directory`, at once.
// NOT_HERE: the system or the file system has no such rename.
[[nodiscard]] RenameResult exchange_names(int directory, const char* from, const char* to);

#endif  // DORVANEL_PLATFORM_NAME_EXCHANGE_POSIX_H_
