// libFuzzer: any text given to the script parser gives lines or one error naming a line.
#include <cstdlib>
#include <string_view>

#include "platform/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qm::ParsedScript parsed = qm::parse_script(text);
  if (parsed.error) {
    if (parsed.error->line < 1 || parsed.error->message.empty()) std::abort();
    if (!parsed.script.lines.empty()) std::abort();
  }
  for (const qm::ScriptLine& line : parsed.script.lines) {
    for (const qm::KeyPress& press : line.presses) {
      const auto back = qm::key_press_of_name(qm::key_name(press.key_string));
      if (!press.key_string.empty() && (!back || back->key_string != press.key_string))
        std::abort();
    }
  }
  return 0;
}
