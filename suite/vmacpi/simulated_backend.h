#pragma once
// The simulated board: the items of a board file (or of the embedded default board), their
// values kept in a values file in the prefix's state folder, one per board. The file is read
// on every get, so a value written by another process counts at once, and replaced atomically
// on every set, so that another process can watch it for changes.
#include <filesystem>
#include <string>

#include "suite/vmacpi/backend.h"

namespace vmacpi {

class SimulatedBackend final : public Backend {
 public:
  SimulatedBackend(Board board, std::string values_file_name)
      : board_(std::move(board)), values_file_name_(std::move(values_file_name)) {}

  const Board& board() const override { return board_; }
  std::optional<std::uint32_t> GetValue(const BoardItem& item) override;
  WriteResult SetValue(const BoardItem& item, std::uint32_t value) override;
  // The values file, replaced by a rename on every change.
  std::vector<ValueWatch> Watches(const BoardItem& item) const override;

  std::filesystem::path ValuesFile() const;

 private:
  Board board_;
  std::string values_file_name_;
};

// The values file's name for a board: "vmacpi-default.values" for the embedded board,
// "vmacpi-<file stem>-<16 hex digits of a hash of the board file's full path>.values" for a
// board file.
std::string ValuesFileName(const std::filesystem::path* board_file);

}  // namespace vmacpi
