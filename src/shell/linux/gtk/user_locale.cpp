#include "shell/linux/gtk/user_locale.hpp"

#include <gtk/gtk.h>

#include <clocale>

namespace shell::linux_backend {

void use_the_users_language() {
  // GTK would otherwise take the whole locale, numbers and character classes included.
  gtk_disable_setlocale();
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace shell::linux_backend
