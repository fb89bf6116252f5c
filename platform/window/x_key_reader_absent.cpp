// Built without the X libraries: SDL's key events serve.
#include "platform/window/x_key_reader.hpp"

namespace velkor {

std::unique_ptr<XKeyReader> XKeyReader::Start(SDL_Window*, Deliver) { return nullptr; }

}  // namespace velkor
