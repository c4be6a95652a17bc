/* The doors the seccomp example's filter shuts, one home for tests/under_filter.c, which tries
 * them, and the tests, which name them:
 *
 *   DOOR(name, how under_filter.c opens it, the errno the filter answers, who opens it here)
 *
 * where who is ANY_USER, or ROOT_ONLY for a door that takes a privilege uid 65534 never has. */
#ifndef DOORS_H
#define DOORS_H

#define UNDER_FILTER_DOORS(DOOR)                                                                         \
    DOOR(clone_newuser_newnet, cloned(CLONE_NEWUSER | CLONE_NEWNET), EPERM, ANY_USER)                    \
    DOOR(clone_newpid, cloned(CLONE_NEWPID), EPERM, ROOT_ONLY)                                           \
    DOOR(socket_packet, socketOf(AF_PACKET, SOCK_RAW, 0), EAFNOSUPPORT, ROOT_ONLY)                       \
    DOOR(socket_inet_packet, socketOf(AF_INET, SOCK_PACKET, ETH_P_ALL_NETWORK), EAFNOSUPPORT, ROOT_ONLY) \
    DOOR(socket_inet_packet_high_bits, inetPacketHighBits(), EAFNOSUPPORT, ROOT_ONLY)                    \
    DOOR(socket_alg, socketOf(AF_ALG, SOCK_SEQPACKET, 0), EAFNOSUPPORT, ANY_USER)                        \
    DOOR(socket_vsock, socketOf(AF_VSOCK, SOCK_STREAM, 0), EAFNOSUPPORT, ANY_USER)                       \
    DOOR(tiocsti, injected(0), EPERM, ANY_USER)                                                          \
    DOOR(tiocsti_high_bits, injected(1UL << 32), EPERM, ANY_USER)                                        \
    DOOR(tiocsetd, discipline(), EPERM, ANY_USER)

#endif
