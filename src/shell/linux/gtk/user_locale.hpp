#pragma once
// The process's locale: the user's language for GTK's and WebKit's own texts.

namespace shell::linux_backend {

// Call before GTK starts. Messages, dates and collation follow the user's settings; numbers and
// character classes stay C's (in UTF-8), so the program's own parsing, printing and
// case-folding do not change with them: a Turkish locale writes 1,5 and has no lower case of I.
void use_the_users_language();

}  // namespace shell::linux_backend
