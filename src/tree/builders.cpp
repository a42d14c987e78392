/*
 * Maps a word to a tree view and runs the matching builder.
 */
#include "tree/builders.hpp"

namespace zymc::tree {

TreeMode tree_mode_from_word(std::string_view word) {
  if (word == "file") return TreeMode::File;
  if (word == "smart") return TreeMode::Smart;
  return TreeMode::Namespace;
}

Json build_tree(db::IndexDb& db, TreeMode mode) {
  switch (mode) {
    case TreeMode::File:
      return build_tree_by_file(db);
    case TreeMode::Smart:
      return build_tree_smart(db);
    case TreeMode::Namespace:
      break;
  }
  // Stands outside the switch, so a value that matches no case also gets a tree.
  return build_tree_by_namespace(db);
}

}  // namespace zymc::tree
