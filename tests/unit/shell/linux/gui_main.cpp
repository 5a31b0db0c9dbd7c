// GTK comes up once for the whole run; the tests own the main context, as the event loop would.
#include "gui_support.hpp"

bool testing_support::g_have_display = false;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testing_support::g_have_display = gtk_init_check(&argc, &argv);
  g_main_context_acquire(g_main_context_default());
  return RUN_ALL_TESTS();
}
