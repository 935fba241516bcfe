/* The lower bound of an HTTPS send for bench/https_compare.sh: COUNT GET requests, each on a new
 * connection with a full handshake, verified against a trust store loaded once for all of them
 * (TLS 1.2 or later, the certificate's host name or IP address checked), as the program's sends are.
 * Usage: bench_https_client HOST PORT COUNT CA_FILE CA_DIR
 * Prints the bytes received in all; exits 1 at the first failure. */
#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static int Connect(const char* host, const char* port) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = NULL;
  if (getaddrinfo(host, port, &hints, &found) != 0) return -1;
  int fd = -1;
  for (const struct addrinfo* a = found; a != NULL && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

/* One request on a connection of its own; the bytes of the answer, -1 on failure. */
static long OneSend(SSL_CTX* context, const char* host, const char* port, int hostIsAddress) {
  const int fd = Connect(host, port);
  if (fd < 0) return -1;
  long received = -1;
  SSL* ssl = SSL_new(context);
  if (ssl == NULL) goto done;
  if (hostIsAddress) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) != 1) goto done;
  } else if (SSL_set1_host(ssl, host) != 1 || SSL_set_tlsext_host_name(ssl, host) != 1) {
    goto done;
  }
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) goto done;
  char request[512];
  const int length =
      snprintf(request, sizeof request, "GET / HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n", host, port);
  if (SSL_write(ssl, request, length) != length) goto done;
  char buffer[16384];
  long total = 0;
  for (;;) {
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n > 0) {
      total += n;
      continue;
    }
    const int error = SSL_get_error(ssl, n);
    /* A server that closes without close_notify ends the answer too, as for curl. */
    if (error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL) break;
    goto done;
  }
  received = total;
done:
  if (ssl != NULL) SSL_free(ssl);
  close(fd);
  return received;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s HOST PORT COUNT CA_FILE CA_DIR\n", argv[0]);
    return 2;
  }
  const char* host = argv[1];
  const char* port = argv[2];
  const long count = strtol(argv[3], NULL, 10);
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == NULL || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_load_verify_locations(context, argv[4], argv[5]) != 1) {
    ERR_print_errors_fp(stderr);
    return 1;
  }
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, NULL);
  unsigned char address[16];
  const int hostIsAddress = inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
  long total = 0;
  for (long i = 0; i < count; ++i) {
    const long received = OneSend(context, host, port, hostIsAddress);
    if (received < 0) {
      fprintf(stderr, "send %ld failed\n", i + 1);
      ERR_print_errors_fp(stderr);
      return 1;
    }
    total += received;
  }
  SSL_CTX_free(context);
  printf("%ld\n", total);
  return 0;
}
