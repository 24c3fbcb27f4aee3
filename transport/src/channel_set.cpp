/*
 * Gives each channel error a readable text, chosen by a switch over the error's stored value.
 */
#include "transport/channel_set.hpp"

namespace transport::channel {

std::string ChannelError::text() const {
  switch (value_) {
    case MemoryExhausted:
      return "reliable channel memory usage was exhausted";
    case InvalidSlice:
      return "received an invalid slice packet";
  }
  return "";
}

}  // namespace transport::channel
