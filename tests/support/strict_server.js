// A strict HTTP/1.1 request parser as a peer: Node's own http module with its default (strict)
// parser on 127.0.0.1, a port the system chooses. Every request is answered 200 with its request
// target as the body; what the parser refuses is answered 400 and logged with the parser's code.
'use strict';
const http = require('http');

const server = http.createServer((request, response) => {
  request.resume();
  request.on('end', () => {
    process.stdout.write('target ' + Buffer.from(request.url, 'latin1').toString('hex') + '\n');
    response.writeHead(200, {'Content-Type': 'application/octet-stream', 'Connection': 'close'});
    response.end(Buffer.from(request.url, 'latin1'));
  });
});
server.on('clientError', (error, socket) => {
  process.stdout.write('refused ' + (error.code || 'unknown') + '\n');
  if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
});
server.listen(0, '127.0.0.1', () => {
  process.stdout.write('listening 127.0.0.1:' + server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
