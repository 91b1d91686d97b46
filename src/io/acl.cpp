// The ACL module: what the program needs of libacl.

#include <acl/libacl.h>
#include <cerrno>
#include <sys/acl.h>

#include "io/acl_abi.h"

namespace {

// What an entry of an ACL allows, as the three bits of a class.
int Bits(acl_entry_t entry) {
  acl_permset_t set;
  if (acl_get_permset(entry, &set) != 0) return 0;
  return (acl_get_perm(set, ACL_READ) == 1 ? 4 : 0) | (acl_get_perm(set, ACL_WRITE) == 1 ? 2 : 0) |
         (acl_get_perm(set, ACL_EXECUTE) == 1 ? 1 : 0);
}

}  // namespace

int qlncl_acl_group_bits(int fd) {
  acl_t acl = acl_get_fd(fd);
  if (!acl) return -1;
  int group = 0, mask = 07;
  acl_entry_t entry;
  for (int r = acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); r == 1; r = acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) continue;
    if (tag == ACL_GROUP_OBJ) group = Bits(entry);
    if (tag == ACL_MASK) mask = Bits(entry);
  }
  acl_free(acl);
  return group & mask;
}

int qlncl_acl_set_to_mode(int fd, unsigned mode) {
  acl_t only_bits = acl_from_mode(mode_t(mode));
  if (!only_bits) return -1;
  int r = acl_set_fd(fd, only_bits), e = errno;
  acl_free(only_bits);
  errno = e;
  return r;
}
