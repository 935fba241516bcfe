# Sourced by the HTTPS benchmarks, which run in a mount namespace of their own: a CA and a server
# certificate for 127.0.0.1 in DIR (ca.pem, server.pem, server.key), and the system's store with that
# CA added, bound over the real one for this namespace only, so curl, OpenSSL and the program trust
# it as a system CA.
# Usage: bench_trusted_ca DIR
bench_trusted_ca() {
  local dir=$1
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillmox bench CA" -keyout "$dir/ca.key" \
    -out "$dir/ca.pem" -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' >"$dir/server.ext"
  openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial -days 2 \
    -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
  cp -a /etc/ssl/certs "$dir/certs"
  cp "$dir/ca.pem" "$dir/certs/quillmox-bench-ca.pem"
  ln -s quillmox-bench-ca.pem "$dir/certs/$(openssl x509 -hash -noout -in "$dir/ca.pem").0"
  cat "$dir/ca.pem" >>"$dir/certs/ca-certificates.crt"
  mount --bind "$dir/certs" /etc/ssl/certs
}
