<?php
// Ends the session: 204 when there was one, 404 when there was none.
session_start();
if (!isset($_SESSION['user'])) {
    http_response_code(404);
    echo 'no session';
    exit;
}
session_destroy();
http_response_code(204);
