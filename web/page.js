// The page around the show: click to start (a browser plays sound only after a gesture),
// full screen, a tap that ends the show on a touch screen, the end screen with "play again",
// and a show of the user's own files, chosen or dropped. Opened from disk it says how to
// serve it instead: a file:// page may not read the program and the show's files.
// It publishes what it sees as window.wqStatus for anyone watching (the browser test), and
// the song's rows and notes as they are heard as window.wq's events (docs/syncing.md).
'use strict';

(function () {
  var startButton = document.getElementById('start');
  var overlay = document.getElementById('overlay');
  var heading = document.getElementById('heading');
  var lead = document.getElementById('lead');
  var messageLine = document.getElementById('message');
  var chosenLine = document.getElementById('chosen');
  var fileInput = document.getElementById('file-input');
  var defaultsButton = document.getElementById('defaults');
  var fullscreenButton = document.getElementById('fullscreen');
  var moreButton = document.getElementById('more');
  var canvas = document.getElementById('canvas');

  // A full pack: fourteen records of a 62-byte header and 8192 bytes of pixels.
  var packBytes = 14 * (62 + 8192);
  // The loader takes at most 256 MiB of samples; patterns and headers add a few MiB.
  var songMaxBytes = 288 * 1024 * 1024;

  var state = 'loading';   // loading, ready, starting, playing, ended, failed
  var endedBy = '';         // after a run: 'song' (its end position) or 'user' (Escape, a tap)
  var message = '';
  var showMessage = '';     // what the show itself reported (its message box)
  var defaults = null;      // the preloaded files, to go back to
  var chosen = {dat: null, xm: null, show: null};
  // A show file holds at most 64 KiB; one byte more is read so that the show refuses a
  // longer one in its own words.
  var showMaxBytes = 64 * 1024;

  function setMessage(text, isNote) {
    message = text;
    messageLine.textContent = text;
    messageLine.className = isNote ? 'note' : '';
  }

  function describeFiles() {
    if (!chosen.dat && !chosen.xm && !chosen.show) {
      chosenLine.textContent = 'The default show: the pictures and the song made for it.';
      return;
    }
    chosenLine.textContent = 'Your show: ' + (chosen.dat || 'the default pictures') + ' with ' +
        (chosen.xm || 'the default song') + (chosen.show ? ' and ' + chosen.show : '') + '.';
  }

  function setState(next) {
    state = next;
    overlay.classList.toggle('hidden', next === 'playing');
    // At the song's end the panel steps aside to the bottom edge, clear of the show's last
    // picture; "Other files…" brings the whole panel back.
    overlay.classList.toggle('at-end', next === 'ended' && endedBy === 'song' && !showMessage);
    startButton.disabled = next === 'loading' || next === 'starting' || next === 'failed';
    if (next === 'loading') startButton.textContent = 'Loading…';
    else if (next === 'ready') startButton.textContent = 'Click to start';
    else if (next === 'starting') startButton.textContent = 'Starting…';
    else if (next === 'ended') startButton.textContent = 'Play again';
    if (next === 'ended') {
      if (showMessage) {
        heading.textContent = 'The show could not start';
        lead.textContent = '';
      } else if (endedBy === 'song') {
        heading.textContent = 'The end';
        lead.textContent = 'Thank you for watching.';
      } else {
        heading.textContent = 'wq';
        lead.textContent = 'The show was stopped before its end.';
      }
    } else if (next === 'ready') {
      heading.textContent = 'wq';
      lead.textContent = 'Fourteen pictures that change in step with a tracker song.';
    }
  }

  // Every failure the page reports, each a code and its one line of text (the song's
  // refusal carries the loader's own words), made here and nowhere else.
  var failures = {
    aborted: function (what) { return {code: 'aborted', text: 'The player stopped: ' + what}; },
    show: function (e) { return {code: 'show', text: 'The show failed: ' + e}; },
    songTooLarge: function (file) {
      return {code: 'song_too_large', text: 'ERROR: Error loading song (' + file.name + '): the file is ' +
              file.size + ' bytes; a song the player can load is at most ' + songMaxBytes + '.'};
    },
    songRefused: function (file, why) {
      return {code: 'song_refused', text: 'ERROR: Error loading song (' + file.name + '): ' + why + '.'};
    },
    unknownFile: function (file) {
      return {code: 'unknown_file', text: file.name + ' is neither a .dat pack, an .xm or .mod song nor a .show file.'};
    },
    cannotRead: function (e) { return {code: 'cannot_read', text: 'Cannot read the file: ' + e}; },
    servedFromDisk: function (folder) {
      return {code: 'served_from_disk',
              text: 'This page must be served over http: opened from disk (file://), the browser does not ' +
                    'let it read the show\'s files. Serve its folder, for example with\n' +
                    'python3 -m http.server --directory "' + folder + '" 8000\n' +
                    'and open http://localhost:8000/ instead.'};
    }
  };

  // The heard events, for anyone on the page: window.wq is an EventTarget that dispatches
  // each as a CustomEvent of its type ('row', 'note') with the event as its detail, after
  // calling window.wq.onEvent(event) when that is a function. An event has the fields of
  // xmrender's JSON lines: {frame, seconds, type: 'row', order, pattern, row, speed, bpm} or
  // {frame, seconds, type: 'note', channel, note, instrument, volume}.
  var hub = new EventTarget();
  hub.onEvent = null;
  hub.lost = 0;   // events the page did not take in time (a tab in the background)
  window.wq = hub;
  var eventFields = {
    row: ['order', 6, 'pattern', 7, 'row', 8, 'speed', 9, 'bpm', 10],
    note: ['channel', 2, 'note', 3, 'instrument', 4, 'volume', 5]
  };

  function deliverEvents() {
    if (typeof Module._wq_events_take !== 'function') return;
    var count = Module._wq_events_take();
    for (var i = 0; i < count; i++) {
      var type = Module._wq_event_field(i, 1) === 1 ? 'row' : 'note';
      var frame = Module._wq_event_field(i, 0);
      var event = {frame: frame, seconds: frame / 44100, type: type};
      var fields = eventFields[type];
      for (var f = 0; f < fields.length; f += 2) event[fields[f]] = Module._wq_event_field(i, fields[f + 1]);
      try {
        if (typeof hub.onEvent === 'function') hub.onEvent(event);
        hub.dispatchEvent(new CustomEvent(type, {detail: event}));
      } catch (e) {
        console.error(e);   // a listener's fault stops neither the others nor the show
      }
    }
    hub.lost = Module._wq_events_lost();
  }

  // Every animation frame while the show runs, as its frame loop reads them.
  function pollEvents() {
    deliverEvents();
    if (state === 'starting' || state === 'playing') requestAnimationFrame(pollEvents);
  }

  function fail(failure) {
    setMessage(failure.text, false);
    setState('failed');
  }

  window.Module = {
    canvas: document.getElementById('canvas'),
    print: function (text) { console.log(text); },
    printErr: function (text) { console.warn(text); },
    onAbort: function (what) { fail(failures.aborted(what)); },
    onRuntimeInitialized: function () {
      defaults = {dat: Module.FS.readFile('/wq.dat'), xm: Module.FS.readFile('/wq.xm')};
      setState('ready');
    },
    // Hooks of the display backend.
    wqShow: function () { setState('playing'); },
    wqMessage: function (caption, text) {
      showMessage = caption + ': ' + text;
      setMessage(showMessage, false);
    },
    wqRestore: function () {}
  };

  function start() {
    if (state !== 'ready' && state !== 'ended') return;
    showMessage = '';
    endedBy = '';
    setMessage('', false);
    setState('starting');
    requestAnimationFrame(pollEvents);
    // The sound's context and its worklet, made in this click (a browser starts sound only
    // on a user's gesture); the worklet's script loads before the show opens the device.
    // Without them the show goes on silently, saying why on the console.
    Module._wq_web_audio_prepare();
    Promise.resolve(Module.wqAudio.ready).then(function () {
      // Runs until the show ends: the frame loop waits for the browser between frames.
      return Module.ccall('wq_show', 'number', [], [], {async: true});
    }).then(function () {
      deliverEvents();   // those of the show's last frame
      endedBy = Module._wq_stopped_by_user() ? 'user' : 'song';
      setState('ended');
    }, function (e) {
      fail(failures.show(e));
    });
  }

  // The first `limit` bytes of a file. A browser cannot read a file of 2 GB or more into
  // memory at all (and says so as if it were a permission problem), so nothing is read
  // beyond what is used.
  function readFile(file, limit) {
    return file.slice(0, limit).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  }

  // Takes a pack (.dat) and a song (.xm) for the next run. A song the player cannot load
  // is refused with the loader's answer, and the show keeps the song it had.
  function takeFiles(files) {
    // Files dropped while the show plays are left alone: the show reads its files as it starts.
    if (state !== 'ready' && state !== 'ended') return Promise.resolve();
    var notes = [];
    var errors = [];
    var work = Promise.resolve();
    Array.prototype.forEach.call(files, function (file) {
      var name = file.name.toLowerCase();
      work = work.then(function () {
        if (name.endsWith('.dat')) {
          // The show reads the fourteen records and nothing after them.
          return readFile(file, packBytes).then(function (bytes) {
            Module.FS.writeFile('/wq.dat', bytes);
            chosen.dat = file.name;
            if (bytes.length < packBytes)
              notes.push(file.name + ' holds ' + bytes.length + ' bytes, a full pack ' + packBytes +
                         ': the pictures it lacks show black.');
          });
        }
        if (name.endsWith('.show')) {
          // The show reads it beside the pack, as wq.show beside wq.dat.
          return readFile(file, showMaxBytes + 1).then(function (bytes) {
            Module.FS.writeFile('/wq.show', bytes);
            chosen.show = file.name;
          });
        }
        // A MOD is taken as a song too: the player reads it by its content, as its XM conversion.
        if (name.endsWith('.xm') || name.endsWith('.mod')) {
          if (file.size > songMaxBytes) {
            errors.push(failures.songTooLarge(file));
            return;
          }
          return readFile(file, file.size).then(function (bytes) {
            Module.FS.writeFile('/candidate.xm', bytes);
            var failure = Module.ccall('wq_song_load_failure', 'string', ['string'], ['/candidate.xm']);
            Module.FS.unlink('/candidate.xm');
            if (!failure) {
              Module.FS.writeFile('/wq.xm', bytes);
              chosen.xm = file.name;
            } else {
              errors.push(failures.songRefused(file, failure));
            }
          });
        }
        errors.push(failures.unknownFile(file));
      });
    });
    return work.then(function () {
      describeFiles();
      if (errors.length) setMessage(errors.map(function (f) { return f.text; }).concat(notes).join('\n'), false);
      else setMessage(notes.join('\n'), true);
    }, function (e) {
      setMessage(failures.cannotRead(e).text, false);
    });
  }

  function useDefaults() {
    if (!defaults || (state !== 'ready' && state !== 'ended')) return;
    Module.FS.writeFile('/wq.dat', defaults.dat);
    Module.FS.writeFile('/wq.xm', defaults.xm);
    if (chosen.show) Module.FS.unlink('/wq.show');
    chosen = {dat: null, xm: null, show: null};
    describeFiles();
    setMessage('', false);
  }

  // Ends the show as Escape does.
  function stopShow(event) {
    if (state !== 'playing') return;
    if (event.cancelable) event.preventDefault();
    Module._wq_stop();
  }

  // A touch screen has no Escape key: a tap on the show ends it. A mouse click does not
  // (a click to focus the window must not end the show), unless the screen is a touch screen.
  var touchScreen = navigator.maxTouchPoints > 0 ||
      (window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  canvas.addEventListener('pointerdown', function (event) {
    if (event.pointerType !== 'mouse' || touchScreen) stopShow(event);
  });
  canvas.addEventListener('touchstart', stopShow);

  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function toggleFullscreen() {
    var root = document.documentElement;
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    var asked = request.call(root);
    if (asked && asked.catch) {
      asked.catch(function (e) { setMessage('Full screen was refused: ' + e.message, true); });
    }
  }
  function describeFullscreen() {
    fullscreenButton.textContent = fullscreenElement() ? 'Leave full screen' : 'Full screen';
  }
  // Browsers that cannot show a page full screen (a phone's, some frames) get no button.
  if (!(document.fullscreenEnabled || document.webkitFullscreenEnabled)) fullscreenButton.hidden = true;
  fullscreenButton.addEventListener('click', toggleFullscreen);
  document.addEventListener('fullscreenchange', describeFullscreen);
  document.addEventListener('webkitfullscreenchange', describeFullscreen);
  moreButton.addEventListener('click', function () { overlay.classList.remove('at-end'); });

  startButton.addEventListener('click', start);
  defaultsButton.addEventListener('click', useDefaults);
  fileInput.addEventListener('change', function () {
    takeFiles(fileInput.files).then(function () { fileInput.value = ''; });
  });
  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function () { document.body.classList.remove('dragging'); });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer && event.dataTransfer.files.length) takeFiles(event.dataTransfer.files);
  });

  // What the page sees, read fresh on every access.
  Object.defineProperty(window, 'wqStatus', {
    get: function () {
      var audio = Module.wqAudio;
      var ready = typeof Module._wq_position === 'function' && state !== 'loading';
      var position = ready ? Module._wq_position() : -1;
      return {
        state: state,
        message: message,
        frames: Module.wqFrames | 0,
        audioFrames: audio ? audio.framesConsumed : 0,
        // The node each open device plays through, by its kind.
        audioNodes: audio ? Object.keys(audio.devices).map(function (d) {
          return audio.devices[d].node.constructor.name;
        }) : [],
        audioState: audio && audio.context ? audio.context.state : 'none',
        audioTime: audio && audio.context ? audio.context.currentTime : 0,
        order: position < 0 ? -1 : position >> 8,
        row: position < 0 ? -1 : position & 255,
        mixMs: ready ? Module._wq_web_mix_ms() : 0,
        endedBy: endedBy,
        heading: heading.textContent,
        fullscreen: fullscreenElement() !== null,
        fullscreenButton: fullscreenButton.textContent,
        files: {dat: chosen.dat, xm: chosen.xm, show: chosen.show}
      };
    }
  });

  setState('loading');
  if (location.protocol === 'file:') {
    var folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, ''));
    fail(failures.servedFromDisk(folder));
    startButton.textContent = 'Served from disk';
  } else {
    var program = document.createElement('script');
    program.src = 'wq.js';
    program.async = true;
    document.body.appendChild(program);
  }
})();
