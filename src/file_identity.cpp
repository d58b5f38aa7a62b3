#include "file_identity.h"

namespace {

// The bits an overlay with extended inode numbers (xino) may set above
// the file's own inode number to tell its layers apart.
constexpr int VIEW_INODE_BITS = 16;
constexpr std::uint64_t OWN_INODE_MASK = ~std::uint64_t{0} >> VIEW_INODE_BITS;

// True when the inode number a view shows may be the file's own `real`
// one: the same, or the same with layer bits set above it.
bool view_inode_may_be(std::uint64_t view, std::uint64_t real) {
  return view == real || ((real & ~OWN_INODE_MASK) == 0 && (view & OWN_INODE_MASK) == real);
}

}  // namespace

bool is_same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool may_be_same_file(const FileIdentity& a, const FileIdentity& b) {
  if (is_same_file(a, b)) return true;
  return (a.through_view && view_inode_may_be(a.inode, b.inode)) ||
         (b.through_view && view_inode_may_be(b.inode, a.inode));
}
