#!/usr/bin/perl
# A tiny HTTP server on 127.0.0.1 for the tests of PROJ's network (test_datum_network.sh):
#
#   perl loopback_server.pl MODE PORT_FILE LIFETIME [FILE]
#
# It listens on a port of the system's choosing on the loopback only, writes the port to PORT_FILE
# once it listens, notes each connection it takes as a line of PORT_FILE.hits, and serves each
# connection the one way MODE says:
#   silent   accepts it and never answers (a firewall that drops, a captive portal that hangs)
#   trickle  answers one byte a second, never a whole answer
#   close    accepts it and closes it at once
#   file     answers with FILE as a grid server does, with the byte range asked for
# It ends by itself after LIFETIME seconds, whatever it is doing, or on SIGTERM.
use strict;
use warnings;
use IO::Socket::INET;

my ($mode, $port_file, $lifetime, $file) = @ARGV;
die "usage: loopback_server.pl silent|trickle|close|file PORT_FILE LIFETIME [FILE]\n"
    unless defined $lifetime && $mode =~ /^(silent|trickle|close|file)$/ && $lifetime =~ /^\d+$/;
alarm $lifetime;
$SIG{PIPE} = 'IGNORE';    # a client gone away shows as a failed write

my $server = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => 0, Proto => 'tcp',
    Listen => 16, ReuseAddr => 1) or die "cannot listen: $!\n";
# The port appears whole or not at all.
open(my $out, '>', "$port_file.tmp") or die "$port_file.tmp: $!\n";
print $out $server->sockport(), "\n";
close $out;
rename "$port_file.tmp", $port_file or die "$port_file: $!\n";

my @held;    # the connections a silent server keeps open
while (my $client = $server->accept()) {
    if (open(my $hits, '>>', "$port_file.hits")) {
        print $hits "connection\n";
        close $hits;
    }
    if ($mode eq 'silent') {
        push @held, $client;
    } elsif ($mode eq 'close') {
        close $client;
    } elsif ($mode eq 'trickle') {
        $client->autoflush(1);
        for my $byte (split //, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-0/1\r\n") {
            last unless print $client $byte;
            sleep 1;
        }
        close $client;
    } else {
        serve_file($client);
    }
}

# One request: its head read up to the empty line, and the bytes it asks for in a 206 answer.
sub serve_file {
    my ($client) = @_;
    my $head = '';
    while ($head !~ /\r\n\r\n/) {
        my $got = sysread($client, $head, 4096, length $head);
        return close $client unless $got;
    }
    open(my $in, '<:raw', $file) or die "$file: $!\n";
    local $/;
    my $bytes = <$in>;
    close $in;
    my $size = length $bytes;
    my ($first, $last) = (0, $size - 1);
    ($first, $last) = ($1, $2) if $head =~ /^Range: *bytes=(\d+)-(\d+)/mi;
    $last = $size - 1 if $last > $size - 1;
    my $body = $first <= $last ? substr($bytes, $first, $last - $first + 1) : '';
    print $client "HTTP/1.1 206 Partial Content\r\n",
        "Content-Range: bytes $first-$last/$size\r\n",
        "Content-Length: ", length $body, "\r\n",
        "Last-Modified: Thu, 01 Jan 2026 00:00:00 GMT\r\n",
        "Connection: close\r\n\r\n", $body;
    close $client;
}
