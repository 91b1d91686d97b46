// The ACL module's interface: a module of its own (qlncl-acl.so) that is
// loaded only for a file that has an ACL beyond its mode bits, so that a
// run among files without one never loads libacl.  Whether a file has
// one is the program's to tell (one look at its extended attribute).
#ifndef QLNCL_IO_ACL_ABI_H
#define QLNCL_IO_ACL_ABI_H

#include "io/module_entry.h"

extern "C" {

// The bits of the owning group of the file at fd as its ACL lets them
// be used: those of its entry that the mask allows too; -1 when the ACL
// cannot be read.
QLNCL_ENTRY int qlncl_acl_group_bits(int fd);
// Makes the ACL of the file at fd allow what the bits `mode` allow and
// no more; 0, or -1 with errno set.
QLNCL_ENTRY int qlncl_acl_set_to_mode(int fd, unsigned mode);

}

// The entry points as the loader takes them, checked against the
// declarations above.
using AclGroupBits = decltype(&qlncl_acl_group_bits);
using AclSetToMode = decltype(&qlncl_acl_set_to_mode);

#endif
