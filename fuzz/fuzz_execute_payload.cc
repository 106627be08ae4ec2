// Fuzz target: the reading of a DDE execute frame's payload, which arrives from any peer on the
// socket. The input is the payload.
//
// What must hold, whatever the bytes: no crash or overrun; a payload shorter than the format word
// is refused and every other one is read; what is read, written again, gives the payload back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dde/dde_channel.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  std::optional<DdeExecute> execute = DecodeExecutePayload(payload);
  Require(execute.has_value() == (size >= 4));
  if (execute) {
    Require(execute->data.size() == size - 4);
    Require(EncodeExecutePayload(execute->format, execute->data) == payload);
  }
  return 0;
}
