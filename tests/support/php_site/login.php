<?php
// Logs in: starts a PHP session (its cookie goes with the answer) and answers a new random token
// of that session as JSON, also in the header X-Token. The user is the parameter "user".
session_start();
$_SESSION['token'] = bin2hex(random_bytes(16));
$_SESSION['user'] = $_REQUEST['user'] ?? 'guest';
header('Content-Type: application/json; charset=utf-8');
header('X-Token: ' . $_SESSION['token']);
echo json_encode(['code' => 0, 'data' => ['token' => $_SESSION['token']]]);
