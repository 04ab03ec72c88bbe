#include "quorl/src/file_source.hpp"

namespace quorl::game_files {

quorl::Result<quorl_engine::disc::tcm::Bytes> read(GameFiles& files, std::string_view name) {
  return files.disc.read_file(name);
}

}  // namespace quorl::game_files
