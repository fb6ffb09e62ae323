// The live view in a browser: noVNC's RFB client, view only, through the WebSocket the page's own
// server offers at /websockify (the same origin, so a tunnel to the page's port is all it needs);
// the machine's name and the controller's link state from status.json.
import RFB from './novnc/core/rfb.js';

window.r47ViewStarted = true;

const machine = document.getElementById('machine');
const link = document.getElementById('link');
const state = document.getElementById('state');
const screen = document.getElementById('screen');
let rfb = null;

function connect(status) {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    rfb = new RFB(screen, scheme + location.host + '/websockify', {
        shared: true,
    });
    rfb.viewOnly = true;
    rfb.focusOnClick = false;
    rfb.scaleViewport = false;
    rfb.resizeSession = false;
    rfb.addEventListener('connect', () => { state.textContent = 'live'; });
    rfb.addEventListener('disconnect', () => {
        state.textContent = 'not connected; trying again';
        rfb = null;
    });
    rfb.addEventListener('credentialsrequired', () => {
        const password = window.prompt('Password for the live view of ' + status.host);
        if (password === null) rfb.disconnect();
        else rfb.sendCredentials({ password: password });
    });
}

async function poll() {
    try {
        const reply = await fetch('status.json', { cache: 'no-store' });
        const status = await reply.json();
        machine.textContent = status.host;
        document.title = status.host + ' — r47clcd live view';
        link.textContent = status.link === 'up' ? 'controller link up' : 'controller link down';
        link.className = status.link;
        if (rfb === null) connect(status);
    } catch (e) {
        link.textContent = 'terminal not reachable';
        link.className = 'down';
    }
    setTimeout(poll, 1000);
}

poll();
