// What vude prints instead of transferring: the help text (short, by
// category or all rows), the version block and the crypto engine list. All of
// it goes to standard output.
#pragma once

// Prints the help for `category` (none for the short help; "all",
// "category" or a category name in any case) and frees `category`, which
// must be a malloc'ed text or none.
void show_help(char *category);
// Prints the version block from the library information fetched at start-up.
void show_version();
// Prints the crypto engines libcurl was built with.
void show_engines();
