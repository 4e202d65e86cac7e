#!/usr/bin/env bash
# Makes a throw-away TLS identity for running TovraBridge locally: a 2048-bit RSA key and a
# self-signed certificate for 127.0.0.1 and localhost, valid 30 days.
#   make-test-key.sh <dir>  ->  <dir>/cert.pem, <dir>/key.pem (PKCS#1), <dir>/key.b64 (one line)
# key.b64 is what the bridge takes as its key (TOVRA_BRIDGE_KEY_BASE64 or "key_base64").
set -euo pipefail
dir=${1:?usage: make-test-key.sh <dir>}
mkdir -p "$dir"
umask 077
openssl genrsa -traditional -out "$dir/key.pem" 2048 2>/dev/null
openssl req -x509 -new -key "$dir/key.pem" -sha256 -days 30 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -out "$dir/cert.pem" 2>/dev/null
openssl rsa -in "$dir/key.pem" -traditional -outform DER 2>/dev/null | base64 -w0 > "$dir/key.b64"
chmod 644 "$dir/cert.pem"
