#include "core/start_report.h"

#include <thread>

#include "core/natives.h"

namespace jev {

void StartReport::gameStarted(const platform::Child& game, const std::string&, const std::string& nativesDir) {
  // Nobody watches: drain and reap it so it neither blocks on a full pipe nor
  // lingers as a zombie.
  std::thread([game, nativesDir] {
    std::thread drain([game] { platform::readChildOutput(game, [](std::string_view) {}); });
    (void)platform::waitChild(game);
    removeRunNatives(nativesDir);
    drain.join();
  }).detach();
}

}  // namespace jev
