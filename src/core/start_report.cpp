#include "core/start_report.h"

#include <thread>

namespace jev {

void StartReport::gameStarted(const platform::Child& game, const std::string&) {
  // Nobody watches: reap it when it ends so it never lingers as a zombie.
  std::thread([game] { (void)platform::waitChild(game); }).detach();
}

}  // namespace jev
