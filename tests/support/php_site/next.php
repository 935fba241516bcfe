<?php
// The number after the parameter "n", as JSON: a run that carries each answer's value into its next
// request counts up by one a send.
header('Content-Type: application/json; charset=utf-8');
echo json_encode(['n' => $_REQUEST['n'] ?? null, 'next' => intval($_REQUEST['n'] ?? 0) + 1]);
